// Browser layer for emscripten: the frame is shown in the page's
// <canvas id="frame">, which has the frame's size. Each fb_update turns the
// 0x00RRGGBB frame into the layer's own RGBA copy, which an ImageData views
// in place, and puts it onto the canvas. The page stretches the canvas by
// whole factors with `image-rendering: pixelated`; the keys 1, 2 and 4 pick
// the factor, as on the Linux desktop. F11, Alt+Enter and a double-click on
// the canvas toggle fullscreen through the Fullscreen API: the canvas's
// parent fills the screen in black and the canvas sits in it at the largest
// whole factor that fits, centred, as on the Linux desktop; the zoom keys
// leave it alone there. Escape leaves fullscreen first (browsers do that
// themselves and keep the key from the page), then closes the layer and
// leaves the program for the page's list of programs.
#include <emscripten.h>
#include <emscripten/html5.h>

#include <cstdlib>
#include <cstring>

#include "fbwindow.h"
#include "screen_fit.h"
#include "window_layout.h"

namespace {

uint32_t *rgba;  // frame_width x frame_height pixels, bytes R, G, B, 255
int32_t frame_width, frame_height;
int32_t zoom = 1;  // the canvas's factor outside fullscreen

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
        fullscreen: false,    // the canvas's parent is the page's fullscreen element
        fullscreen_factor: 0, // the canvas's factor there
        fullscreen_error: null,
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

// In the page's flow, `factor` times the frame's size.
EM_JS(void, canvas_zoom, (int factor), {
    const fb = Module.fbweb;
    fb.zoom = factor;
    fb.fullscreen = false;
    fb.fullscreen_factor = 0;
    const style = fb.canvas.style;
    style.position = style.left = style.top = "";
    style.width = fb.canvas.width * factor + 'px';
    style.height = fb.canvas.height * factor + 'px';
});

// 1 while the canvas's parent is the fullscreen element; then its size in
// device pixels goes to `width` and `height`.
EM_JS(int, fullscreen_area, (int32_t *width, int32_t *height), {
    const area = Module.fbweb.canvas.parentElement;
    if (!area || document.fullscreenElement !== area) return 0;
    HEAP32[width >> 2] = Math.round(area.clientWidth * devicePixelRatio);
    HEAP32[height >> 2] = Math.round(area.clientHeight * devicePixelRatio);
    return 1;
});

// Places the canvas at a rectangle of device pixels in the fullscreen
// element, `factor` times the frame's size.
EM_JS(void, canvas_place, (int x, int y, int width, int height, int factor), {
    const fb = Module.fbweb;
    fb.fullscreen = true;
    fb.fullscreen_factor = factor;
    const style = fb.canvas.style;
    style.position = 'absolute';
    style.left = x / devicePixelRatio + 'px';
    style.top = y / devicePixelRatio + 'px';
    style.width = width / devicePixelRatio + 'px';
    style.height = height / devicePixelRatio + 'px';
});

// Asks for fullscreen of the canvas's parent, or leaves it. Runs inside the
// key or mouse handler, which the Fullscreen API needs; a refusal is kept
// for the page to show.
EM_JS(void, toggle_fullscreen, (), {
    const fb = Module.fbweb;
    if (!fb) return;
    if (document.fullscreenElement) {
        document.exitFullscreen().catch(() => {});
        return;
    }
    const area = fb.canvas.parentElement;
    if (!area || !area.requestFullscreen) {
        fb.fullscreen_error = 'this browser has no Fullscreen API';
        return;
    }
    fb.fullscreen_error = null;
    area.requestFullscreen().catch((error) => { fb.fullscreen_error = String(error); });
});

EM_JS(int, in_fullscreen, (), {
    return document.fullscreenElement ? 1 : 0;
});

EM_JS(void, canvas_close, (), {
    Module.fbweb.image = null;
});

// Back to the page without a program: its list of programs.
EM_JS(void, leave_program, (), {
    window.location.assign(window.location.pathname);
});

// The canvas's place for the page's state: in fullscreen the largest whole
// factor of the frame that fits the screen, centred; else the zoom.
void place_canvas() {
    int32_t width = 0, height = 0;
    if (!fullscreen_area(&width, &height)) {
        canvas_zoom(zoom);
        return;
    }
    const window_rect r = fitted_rect(frame_width, frame_height, width, height);
    canvas_place(r.x, r.y, r.width, r.height, fit_factor(frame_width, frame_height, width, height));
}

EM_BOOL fullscreen_changed(int, const EmscriptenFullscreenChangeEvent *, void *) {
    if (rgba) place_canvas();
    return EM_FALSE;
}

EM_BOOL resized(int, const EmscriptenUiEvent *, void *) {
    if (rgba) place_canvas();
    return EM_FALSE;
}

EM_BOOL double_clicked(int, const EmscriptenMouseEvent *, void *) {
    if (rgba) toggle_fullscreen();
    return EM_TRUE;
}

EM_BOOL key_down(int, const EmscriptenKeyboardEvent *event, void *) {
    if (std::strcmp(event->key, "Escape") == 0) {
        // A browser that hands Escape to the page in fullscreen still leaves
        // fullscreen first.
        if (in_fullscreen()) {
            if (!event->repeat) toggle_fullscreen();
            return EM_TRUE;
        }
        fb_close();
        leave_program();
        return EM_TRUE;
    }
    if (std::strcmp(event->key, "F11") == 0 || (std::strcmp(event->key, "Enter") == 0 && event->altKey)) {
        if (!event->repeat) toggle_fullscreen();  // one action per press
        return EM_TRUE;
    }
    if (event->key[0] == 0 || event->key[1] != 0) return EM_FALSE;
    const int32_t factor = zoom_factor_for_key(event->key[0]);
    if (!factor) return EM_FALSE;
    // In fullscreen the zoom keys do nothing: the window's zoom comes back
    // unchanged afterwards.
    if (!event->repeat && !in_fullscreen()) {  // one action per press
        zoom = factor;
        canvas_zoom(zoom);
    }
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
    emscripten_set_dblclick_callback("#frame", nullptr, EM_FALSE, double_clicked);
    emscripten_set_fullscreenchange_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, nullptr, EM_FALSE, fullscreen_changed);
    emscripten_set_resize_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_FALSE, resized);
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
