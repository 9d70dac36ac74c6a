// Browser layer for emscripten. It draws into the page's <canvas id="frame">
// and keeps the picture's state: the zoom, and the factor it shows at. The
// page owns the DOM, every input event and the fullscreen state (the stage's
// own, or the browser's, which the page reads when it needs it); it asks the
// layer for the zoom a key gives and to place the picture, and the layer
// tells it where the canvas goes, through Module callbacks:
//
//   Module.pictureArea()   [width, height, fullscreen] in CSS pixels: in the
//                          page's flow the room for the picture; in
//                          fullscreen (the stage's, or the browser's own)
//                          the screen's area
//   Module.onPicture(x, y, width, height, factor, fullscreen)
//                          where the canvas goes, in CSS pixels inside the
//                          stage (y is 0 in the page's flow), at `factor`
//                          times the frame
//
// The page reads the state and gives commands through the exported fbweb_*
// functions below.
//
// Presenting: a WebGL texture of the frame's own bytes, whose shader swaps
// red and blue, so nothing is copied or converted in the module and the
// browser copies the frame once; where the canvas gives no WebGL context (a
// page that took a 2D context first gets this too), one SIMD pass turns the
// frame into an RGBA copy that an ImageData views in place, put onto a 2D
// context. In headless Chromium a 640 x 480 frame took 0.23-0.30 ms through
// WebGL, 0.33-0.53 ms the other way (a plain copy of the frame in script:
// 0.18-0.21 ms).
//
// Outside fullscreen the picture is the zoom (keys 1, 2 and 4) where it fits
// the room the page gives it (below the heading, above the hints) both ways,
// else the largest whole factor below it that fits, else a fraction: the page
// never scrolls. In fullscreen it is the largest whole factor of device
// pixels that fits, centred, as on the Linux desktop, where that fills the
// screen well; on a phone, where it would leave the picture small, the frame
// fits the screen (nearest-neighbour). Either way it starts and ends on whole
// device pixels (picture_place.h). The zoom keys leave fullscreen alone.
#include <GLES2/gl2.h>
#include <emscripten.h>
#include <emscripten/html5.h>
#include <wasm_simd128.h>

#include <cmath>
#include <cstdlib>

#include "fbwindow.h"
#include "picture_place.h"

namespace {

const char *const canvas_id = "#frame";

enum presenter { none = 0, webgl = 1, canvas_2d = 2 };

presenter shown_by = none;
int32_t frame_width, frame_height;
int32_t zoom = 1;                // the factor the keys chose
bool fullscreen = false;         // the picture was last placed in fullscreen
double fullscreen_factor = 0;    // the picture's factor there, in device pixels
double factor_shown = 0;         // the factor the picture has now, in CSS pixels
int32_t page_width = 0;          // the picture's width in the page, in device pixels
uint32_t *rgba;                  // the 2D presenter's copy: bytes R, G, B, 255
double present_ms;               // how long the last fb_update took
EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context;

EM_JS(void, page_picture, (double x, double y, double width, double height, double factor, int in_fullscreen), {
    if (Module.onPicture) Module.onPicture(x, y, width, height, factor, !!in_fullscreen);
});
// 0 where the page gives no area: then the picture is the zoom.
EM_JS(int, page_area, (double *width, double *height), {
    const area = Module.pictureArea ? Module.pictureArea() : null;
    if (!area) return 0;
    HEAPF64[width >> 3] = area[0];
    HEAPF64[height >> 3] = area[1];
    return area[2] ? 2 : 1;
});

// The 2D presenter: an ImageData over the RGBA copy in the module's memory,
// which never grows, so the view stays valid.
EM_JS(int, image_open, (uint32_t *pixels, int width, int height), {
    const context = document.getElementById('frame').getContext('2d', {alpha: false});
    if (!context) return 0;
    Module.fbweb_image = {context: context,
                          data: new ImageData(new Uint8ClampedArray(HEAPU8.buffer, pixels, width * height * 4),
                                              width, height)};
    return 1;
});
EM_JS(void, image_put, (), {
    const image = Module.fbweb_image;
    image.context.putImageData(image.data, 0, 0);
});
EM_JS(void, image_close, (), {
    Module.fbweb_image = null;
});

// The WebGL presenter's upload and draw, called straight from fb_update:
// emscripten's glTexSubImage2D makes a fresh view of the module's memory
// and works out the data's size from the format on every call. The view of
// the frame is made once per frame address (the memory never grows, so it
// stays valid).
EM_JS(void, texture_put, (const uint32_t *frame, int width, int height), {
    const gl = GLctx;
    let view = Module.fbweb_frame;
    if (!view || view.byteOffset !== frame) view = Module.fbweb_frame = new Uint8Array(HEAPU8.buffer, frame, width * height * 4);
    gl.texSubImage2D(gl.TEXTURE_2D, 0, 0, 0, width, height, gl.RGBA, gl.UNSIGNED_BYTE, view);
    gl.drawArrays(gl.TRIANGLE_STRIP, 0, 4);
});
EM_JS(void, texture_close, (), {
    Module.fbweb_frame = null;
});

GLuint compile(GLenum type, const char *source) {
    const GLuint shader = glCreateShader(type);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    return ok ? shader : 0;
}

// A texture of the frame's size drawn over the whole canvas, one texel a
// pixel. The texture takes the frame's bytes B, G, R, X as they are; the
// shader reads them back as blue, green and red, opaque. A canvas keeps the
// kind of its first context, so once WebGL is given, a failure here fails
// fb_open rather than falling back.
bool webgl_open() {
    EmscriptenWebGLContextAttributes attributes;
    emscripten_webgl_init_context_attributes(&attributes);
    attributes.alpha = EM_FALSE;
    attributes.depth = EM_FALSE;
    attributes.stencil = EM_FALSE;
    attributes.antialias = EM_FALSE;
    attributes.preserveDrawingBuffer = EM_FALSE;
    attributes.majorVersion = 1;
    context = emscripten_webgl_create_context(canvas_id, &attributes);
    if (context <= 0) return false;
    emscripten_webgl_make_context_current(context);
    const GLuint vertex = compile(GL_VERTEX_SHADER,
        "attribute vec2 corner; varying vec2 place;\n"
        "void main() { place = vec2(corner.x + 1.0, 1.0 - corner.y) * 0.5; gl_Position = vec4(corner, 0.0, 1.0); }\n");
    const GLuint fragment = compile(GL_FRAGMENT_SHADER,
        "#ifdef GL_FRAGMENT_PRECISION_HIGH\nprecision highp float;\n#else\nprecision mediump float;\n#endif\n"
        "uniform sampler2D frame; varying vec2 place;\n"
        "void main() { gl_FragColor = vec4(texture2D(frame, place).bgr, 1.0); }\n");
    const GLuint program = glCreateProgram();
    if (vertex && fragment) {
        glAttachShader(program, vertex);
        glAttachShader(program, fragment);
        glBindAttribLocation(program, 0, "corner");
        glLinkProgram(program);
    }
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (!linked) {
        emscripten_webgl_destroy_context(context);
        context = 0;
        return false;
    }
    glUseProgram(program);
    static const float corners[] = {-1, -1, 1, -1, -1, 1, 1, 1};
    GLuint buffer;
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(GL_ARRAY_BUFFER, sizeof corners, corners, GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    GLuint texture;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, frame_width, frame_height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glViewport(0, 0, frame_width, frame_height);
    return glGetError() == GL_NO_ERROR;
}

bool canvas_2d_open() {
    rgba = static_cast<uint32_t *>(std::malloc(static_cast<size_t>(frame_width) * static_cast<size_t>(frame_height) * 4));
    if (rgba && image_open(rgba, frame_width, frame_height)) return true;
    std::free(rgba);
    rgba = nullptr;
    return false;
}

// 0x00RRGGBB to the bytes R, G, B, 255, four pixels a step.
void to_rgba(uint32_t *out, const uint32_t *frame, size_t pixels) {
    const v128_t opaque = wasm_i32x4_splat(static_cast<int32_t>(0xFF000000u));
    size_t i = 0;
    for (; i + 4 <= pixels; i += 4) {
        const v128_t p = wasm_v128_load(frame + i);
        wasm_v128_store(out + i, wasm_v128_or(wasm_i8x16_shuffle(p, p, 2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14,
                                                                 13, 12, 15), opaque));
    }
    for (; i < pixels; ++i) {
        const uint32_t p = frame[i];
        out[i] = 0xFF000000u | ((p & 0xFFu) << 16) | (p & 0xFF00u) | ((p >> 16) & 0xFFu);
    }
}

// Works out the picture's place from the layer's state and the area the
// page gives, and tells the page.
void place_picture() {
    if (shown_by == none) return;
    const double ratio = emscripten_get_device_pixel_ratio();
    double width = 0, height = 0;
    const int area = page_area(&width, &height);
    fullscreen = area == 2;
    window_rect r;
    if (fullscreen) {
        r = fullscreen_place(frame_width, frame_height, static_cast<int32_t>(std::lround(width * ratio)),
                             static_cast<int32_t>(std::lround(height * ratio)), ratio, page_width);
        fullscreen_factor = static_cast<double>(r.width) / frame_width;
    } else {
        if (area == 0) width = height = 1e9;
        r = flow_place(zoom, frame_width, frame_height, width, height, ratio);
        fullscreen_factor = 0;
        page_width = r.width;
    }
    factor_shown = r.width / ratio / frame_width;
    page_picture(r.x / ratio, r.y / ratio, r.width / ratio, r.height / ratio, factor_shown, fullscreen);
}

}  // namespace

// For the page's status line and the page tests: the state, read, never copied.
extern "C" {
EMSCRIPTEN_KEEPALIVE int fbweb_zoom() { return zoom; }
// The factor in device pixels in fullscreen (whole, or the fraction that
// fits), else 0.
EMSCRIPTEN_KEEPALIVE double fbweb_fullscreen_factor() { return fullscreen ? fullscreen_factor : 0; }
EMSCRIPTEN_KEEPALIVE double fbweb_factor() { return factor_shown; }
// 1: WebGL, 2: a 2D context, 0: closed.
EMSCRIPTEN_KEEPALIVE int fbweb_presenter() { return shown_by; }
EMSCRIPTEN_KEEPALIVE double fbweb_present_ms() { return present_ms; }
// The page's area for the picture changed, or fullscreen began or ended.
EMSCRIPTEN_KEEPALIVE void fbweb_place() { place_picture(); }
// The zoom a key (1, 2 or 4) chooses, else 0.
EMSCRIPTEN_KEEPALIVE int fbweb_zoom_for_key(int key) { return zoom_factor_for_key(static_cast<char>(key)); }
// The zoom for the page's flow, placed at once; fullscreen keeps its place
// and comes back to this zoom.
EMSCRIPTEN_KEEPALIVE void fbweb_set_zoom(int factor) {
    if (factor < 1 || fullscreen) return;
    zoom = factor;
    place_picture();
}
// The page leaves the program.
EMSCRIPTEN_KEEPALIVE void fbweb_close() { fb_close(); }
}

int fb_open(const char *, int32_t width, int32_t height) {
    if (width <= 0 || height <= 0 || shown_by != none) return 0;
    frame_width = width;
    frame_height = height;
    if (emscripten_set_canvas_element_size(canvas_id, width, height) != EMSCRIPTEN_RESULT_SUCCESS) return 0;
    if (webgl_open()) shown_by = webgl;
    else if (canvas_2d_open()) shown_by = canvas_2d;
    else return 0;
    place_picture();
    return 1;
}

int fb_update(const uint32_t *frame) {
    const double began = emscripten_get_now();
    switch (shown_by) {
        case webgl: texture_put(frame, frame_width, frame_height); break;
        case canvas_2d:
            to_rgba(rgba, frame, static_cast<size_t>(frame_width) * static_cast<size_t>(frame_height));
            image_put();
            break;
        case none: return 0;
    }
    present_ms = emscripten_get_now() - began;
    return 1;
}

void fb_close() {
    if (shown_by == webgl) {
        texture_close();
        emscripten_webgl_destroy_context(context);
    }
    if (shown_by == canvas_2d) {
        image_close();
        std::free(rgba);
        rgba = nullptr;
    }
    shown_by = none;
}
