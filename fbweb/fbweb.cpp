// Browser layer for emscripten: the frame is shown in the page's
// <canvas id="frame">, which has the frame's size. Each fb_update turns the
// 0x00RRGGBB frame into the layer's own RGBA copy, which an ImageData views
// in place, and puts it onto the canvas. The page stretches the canvas by
// whole factors with `image-rendering: pixelated`; the keys 1, 2 and 4 pick
// the factor, as on the Linux desktop. Escape closes the layer and leaves the
// program for the page's list of programs.
#include <emscripten.h>
#include <emscripten/html5.h>

#include <cstdlib>
#include <cstring>

#include "fbwindow.h"
#include "window_layout.h"

namespace {

uint32_t *rgba;  // frame_width x frame_height pixels, bytes R, G, B, 255
int32_t frame_width, frame_height;

// Sets up the canvas and an ImageData over the RGBA copy in the module's
// memory, which never grows, so the view stays valid.
EM_JS(int, canvas_open, (const char *title, int width, int height, uint32_t *pixels), {
    const canvas = document.getElementById('frame');
    if (!canvas) return 0;
    const context = canvas.getContext('2d', {alpha: false});
    if (!context) return 0;
    canvas.width = width;
    canvas.height = height;
    canvas.style.width = width + 'px';
    canvas.style.height = height + 'px';
    document.title = UTF8ToString(title);
    Module.fbweb = {
        canvas: canvas,
        context: context,
        image: new ImageData(new Uint8ClampedArray(HEAPU8.buffer, pixels, width * height * 4), width, height),
        zoom: 1,
        present_ms: 0
    };
    return 1;
});

// `began` is when fb_update began: the page reads how long presenting took.
EM_JS(void, canvas_put, (double began), {
    const fb = Module.fbweb;
    fb.context.putImageData(fb.image, 0, 0);
    fb.present_ms = performance.now() - began;
});

EM_JS(void, canvas_zoom, (int factor), {
    const fb = Module.fbweb;
    fb.zoom = factor;
    fb.canvas.style.width = fb.canvas.width * factor + 'px';
    fb.canvas.style.height = fb.canvas.height * factor + 'px';
});

EM_JS(void, canvas_close, (), {
    Module.fbweb.image = null;
});

// Back to the page without a program: its list of programs.
EM_JS(void, leave_program, (), {
    window.location.assign(window.location.pathname);
});

EM_BOOL key_down(int, const EmscriptenKeyboardEvent *event, void *) {
    if (std::strcmp(event->key, "Escape") == 0) {
        fb_close();
        leave_program();
        return EM_TRUE;
    }
    if (event->key[0] == 0 || event->key[1] != 0) return EM_FALSE;
    const int32_t factor = zoom_factor_for_key(event->key[0]);
    if (!factor) return EM_FALSE;
    if (!event->repeat) canvas_zoom(factor);  // one action per press
    return EM_TRUE;
}

}  // namespace

int fb_open(const char *title, int32_t width, int32_t height) {
    if (width <= 0 || height <= 0) return 0;
    frame_width = width;
    frame_height = height;
    rgba = static_cast<uint32_t *>(std::malloc(static_cast<size_t>(width) * static_cast<size_t>(height) * 4));
    if (!rgba) return 0;
    if (!canvas_open(title, width, height, rgba)) {
        std::free(rgba);
        rgba = nullptr;
        return 0;
    }
    emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_FALSE, key_down);
    return 1;
}

int fb_update(const uint32_t *frame) {
    if (!rgba) return 0;
    const double began = emscripten_get_now();
    // 0x00RRGGBB to the bytes R, G, B, 255 (little-endian 0xFFBBGGRR).
    const size_t pixels = static_cast<size_t>(frame_width) * static_cast<size_t>(frame_height);
    for (size_t i = 0; i < pixels; ++i) {
        const uint32_t p = frame[i];
        rgba[i] = 0xFF000000u | ((p & 0xFFu) << 16) | (p & 0xFF00u) | ((p >> 16) & 0xFFu);
    }
    canvas_put(began);
    return 1;
}

void fb_close() {
    if (!rgba) return;
    canvas_close();
    std::free(rgba);
    rgba = nullptr;
}
