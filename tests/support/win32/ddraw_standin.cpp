// A logging stand-in for ddraw.dll, for the end-to-end tests of the DirectDraw
// layer. Put beside noisetest.exe and loaded through a DLL override
// (WINEDLLOVERRIDES=ddraw=n), it plays the display the test asks for: any
// pixel format and pitch, any step failing. Every call it sees goes to a log,
// one line each, so a test can check the order of the calls and that nothing
// follows a failure.
//
// It also patches the program's import table for the window and kernel calls
// around DirectDraw (class, window, paint, key dispatch, screensaver, sleep,
// unloading, exit), so the log shows the whole sequence, and it owns the back
// surface's memory: every Unlock compares the surface with the noise frame
// the program must have drawn (its shift register, converted by the masks),
// and checks that the bytes between rows and around the surface are
// untouched.
//
// Behaviour, from the environment variable DDRAW_STANDIN (words KEY=VALUE):
//   bits=N r=HEX g=HEX b=HEX flags=HEX   the primary's pixel format
//                                        (default 32 bits 00FF0000 0000FF00
//                                        000000FF, flags DDPF_RGB)
//   pitch=BYTES                          the back surface's pitch (default:
//                                        the row's length)
//   fail=STEP[,STEP...]                  steps that fail: DirectDrawCreate,
//                                        SetCooperativeLevel, primary, back,
//                                        CreateClipper, SetHWnd, SetClipper,
//                                        GetPixelFormat
//   lock_fail=N[,N...]                   the Nth Lock of the back surface
//                                        fails (counted from 1)
// The log file is DDRAW_STANDIN_LOG (a Windows path, e.g. Z:/tmp/calls.log).
//
// Log lines (HEX with 0x; "window" is the window that CreateWindowExA made):
//   attach | detach exit | detach unload
//   GetProcAddress NAME [-> null]          on this module only
//   DirectDrawCreate
//   RegisterClassA CLASS STYLE | CreateWindowExA CLASS STYLE | ShowWindow N
//   SetCooperativeLevel window|other FLAGS
//   UpdateWindow                           the stand-in's own early paint, see
//                                          SetCooperativeLevel below
//   CreateSurface primary FLAGS CAPS | CreateSurface back FLAGS CAPS WxH
//   CreateClipper FLAGS | SetHWnd FLAGS window | SetClipper primary clipper
//   GetPixelFormat primary
//   Restore primary|back | Lock back FLAGS | Unlock back ok
//   Blt primary back L,T,R,B client WxH FLAGS   (the target was exactly the
//                                                window's client area)
//   Release NAME | RestoreDisplayMode
//   dispatch MSG WPARAM | dispatched MSG WPARAM -> RESULT   (messages 15, 16,
//                                          256, 274 through DispatchMessageA)
//   DefWindowProcA MSG [WPARAM]            (messages 15, 256, 274)
//   DestroyWindow window | FreeLibrary ddraw | Sleep N
//   SystemParametersInfoA ACTION UIPARAM WININI | ExitProcess N
// A failed step's line ends in " failed". A line with "BAD(...)" names a
// parameter or surface content that is wrong; "unexpected" a call the layer
// should not make.
#include <windows.h>
#include <ddraw.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// --- log ------------------------------------------------------------------

HANDLE log_file = INVALID_HANDLE_VALUE;

void log_line(const char *format, ...) {
    char line[512];
    va_list args;
    va_start(args, format);
    int n = vsnprintf(line, sizeof line - 1, format, args);
    va_end(args);
    if (n < 0) return;
    if (n > static_cast<int>(sizeof line) - 2) n = static_cast<int>(sizeof line) - 2;
    line[n++] = '\n';
    DWORD written;
    if (log_file != INVALID_HANDLE_VALUE) WriteFile(log_file, line, static_cast<DWORD>(n), &written, nullptr);
}

// --- behaviour ----------------------------------------------------------------

enum step : unsigned {
    step_create = 1u << 0,
    step_cooperative = 1u << 1,
    step_primary = 1u << 2,
    step_back = 1u << 3,
    step_clipper = 1u << 4,
    step_set_hwnd = 1u << 5,
    step_set_clipper = 1u << 6,
    step_pixel_format = 1u << 7,
};

struct {
    DWORD bits = 32, red = 0x00FF0000, green = 0x0000FF00, blue = 0x000000FF, flags = DDPF_RGB;
    LONG pitch = 0;
    unsigned failing = 0;
    unsigned lock_failures[16] = {};
    unsigned lock_failure_count = 0;
} config;

bool fails(step s) { return (config.failing & s) != 0; }

void read_config() {
    char text[1024];
    const DWORD n = GetEnvironmentVariableA("DDRAW_STANDIN", text, sizeof text);
    if (n == 0 || n >= sizeof text) return;
    static const struct {
        const char *name;
        step s;
    } steps[] = {{"DirectDrawCreate", step_create}, {"SetCooperativeLevel", step_cooperative},
                 {"primary", step_primary},         {"back", step_back},
                 {"CreateClipper", step_clipper},   {"SetHWnd", step_set_hwnd},
                 {"SetClipper", step_set_clipper},  {"GetPixelFormat", step_pixel_format}};
    char *save = nullptr;
    for (char *word = strtok_r(text, " ", &save); word; word = strtok_r(nullptr, " ", &save)) {
        char *value = strchr(word, '=');
        if (!value) continue;
        *value++ = 0;
        const auto hex = [&] { return static_cast<DWORD>(strtoul(value, nullptr, 16)); };
        if (!strcmp(word, "bits")) config.bits = static_cast<DWORD>(strtoul(value, nullptr, 10));
        else if (!strcmp(word, "r")) config.red = hex();
        else if (!strcmp(word, "g")) config.green = hex();
        else if (!strcmp(word, "b")) config.blue = hex();
        else if (!strcmp(word, "flags")) config.flags = hex();
        else if (!strcmp(word, "pitch")) config.pitch = strtol(value, nullptr, 10);
        else if (!strcmp(word, "fail") || !strcmp(word, "lock_fail")) {
            const bool locks = word[0] == 'l';
            char *inner = nullptr;
            for (char *item = strtok_r(value, ",", &inner); item; item = strtok_r(nullptr, ",", &inner)) {
                if (locks) {
                    if (config.lock_failure_count < 16)
                        config.lock_failures[config.lock_failure_count++] =
                            static_cast<unsigned>(strtoul(item, nullptr, 10));
                    continue;
                }
                bool known = false;
                for (const auto &s : steps)
                    if (!strcmp(item, s.name)) config.failing |= s.s, known = true;
                if (!known) log_line("BAD(config: unknown step %s)", item);
            }
        } else {
            log_line("BAD(config: unknown key %s)", word);
        }
    }
}

HMODULE this_module;
HWND layer_window;

const char *window_name(HWND hwnd) { return hwnd && hwnd == layer_window ? "window" : "other"; }

HRESULT result(bool failed) { return failed ? DDERR_GENERIC : DD_OK; }

// --- the noise the program draws, as the surface must hold it ---------------------

// The program's 31-bit shift register, one step per pixel, carried from
// frame to frame; a frame's grey values in memory order.
uint32_t noise_register = 0x00012345;

void next_noise_frame(uint8_t *greys, size_t count) {
    uint32_t s = noise_register;
    for (size_t i = 0; i < count; ++i) {
        const uint32_t bit = (s ^ (s >> 3)) & 1;
        if (greys) greys[i] = static_cast<uint8_t>(((s >> 1) ^ (s >> 4)) & 0xFF);
        s = (bit << 30) | (s >> 1);
    }
    noise_register = s;
}

// A grey in the reported format: each channel keeps the top bits its mask has
// room for, placed at the mask's position. Independent of the converter
// table on purpose.
uint32_t grey_in_format(uint8_t grey) {
    uint32_t value = 0;
    const DWORD masks[] = {config.red, config.green, config.blue};
    for (DWORD mask : masks) {
        if (!mask) continue;
        const int shift = __builtin_ctz(mask);
        const int bits = __builtin_popcount(mask);
        value |= (static_cast<uint32_t>(grey) >> (8 - bits)) << shift;
    }
    return value;
}

// Fill of every byte the layer must not write: guards around the surface and
// the gap at the end of each row. Position-dependent, so a misplaced copy of
// the surface's own bytes does not match it.
uint8_t fill_byte(size_t offset) { return static_cast<uint8_t>(offset * 131 + 7); }

constexpr size_t guard_bytes = 64;

// --- objects ------------------------------------------------------------------

#define UNEXPECTED(name, ...) \
    HRESULT STDMETHODCALLTYPE name(__VA_ARGS__) override { return unexpected(#name); }

struct standin_clipper;
struct standin_surface;
standin_clipper *the_clipper();
standin_surface *the_primary();
standin_surface *the_back();

struct standin_clipper final : IDirectDrawClipper {
    ULONG references = 1;

    HRESULT unexpected(const char *method) {
        log_line("unexpected IDirectDrawClipper::%s", method);
        return DDERR_UNSUPPORTED;
    }
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void **object) override {
        *object = nullptr;
        log_line("unexpected IDirectDrawClipper::QueryInterface");
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override {
        log_line("AddRef clipper");
        return ++references;
    }
    ULONG STDMETHODCALLTYPE Release() override {
        log_line("Release clipper");
        return --references;
    }
    HRESULT STDMETHODCALLTYPE SetHWnd(DWORD flags, HWND hwnd) override {
        log_line("SetHWnd 0x%lx %s%s", flags, window_name(hwnd), fails(step_set_hwnd) ? " failed" : "");
        return result(fails(step_set_hwnd));
    }
    UNEXPECTED(GetClipList, LPRECT, LPRGNDATA, LPDWORD)
    UNEXPECTED(GetHWnd, HWND *)
    UNEXPECTED(Initialize, LPDIRECTDRAW, DWORD)
    UNEXPECTED(IsClipListChanged, WINBOOL *)
    UNEXPECTED(SetClipList, LPRGNDATA, DWORD)
};

struct standin_surface final : IDirectDrawSurface {
    const char *name;
    bool is_primary;
    ULONG references = 1;
    // The back surface's memory: guard, height rows of `pitch` bytes, guard.
    uint8_t *memory = nullptr;
    DWORD width = 0, height = 0, row_bytes = 0;
    LONG pitch = 0;
    unsigned locks = 0;
    bool locked = false;
    uint8_t *expected = nullptr;  // the greys of the frame being presented

    explicit standin_surface(const char *n, bool primary) : name(n), is_primary(primary) {}

    HRESULT unexpected(const char *method) {
        log_line("unexpected IDirectDrawSurface::%s on %s", method, name);
        return DDERR_UNSUPPORTED;
    }
    uint8_t *pixels() const { return memory + guard_bytes; }
    size_t memory_size() const { return guard_bytes + static_cast<size_t>(pitch) * height + guard_bytes; }

    void make_memory(DWORD w, DWORD h) {
        width = w;
        height = h;
        row_bytes = w * ((config.bits + 7) / 8);
        pitch = config.pitch ? config.pitch : static_cast<LONG>(row_bytes);
        memory = static_cast<uint8_t *>(malloc(memory_size()));
        expected = static_cast<uint8_t *>(malloc(static_cast<size_t>(w) * h));
        for (size_t i = 0; i < memory_size(); ++i) memory[i] = fill_byte(i);
    }

    // Compares the surface after a frame with what the layer must have
    // written: the frame's pixels at each row's start, nothing else touched.
    void check_content() {
        const size_t bytes_per_pixel = (config.bits + 7) / 8;
        for (size_t i = 0; i < memory_size(); ++i) {
            const bool before = i < guard_bytes, after = i >= memory_size() - guard_bytes;
            if (before || after) {
                if (memory[i] != fill_byte(i)) {
                    log_line("Unlock back BAD(byte %s the surface changed)", before ? "before" : "after");
                    return;
                }
                continue;
            }
            const size_t offset = i - guard_bytes;
            const size_t y = offset / static_cast<size_t>(pitch), x = offset % static_cast<size_t>(pitch);
            if (x >= row_bytes) {
                if (memory[i] != fill_byte(i)) {
                    log_line("Unlock back BAD(gap after row %u, byte %u, changed)", static_cast<unsigned>(y),
                             static_cast<unsigned>(x));
                    return;
                }
                continue;
            }
            const uint32_t want = grey_in_format(expected[y * width + x / bytes_per_pixel]);
            const uint8_t want_byte = static_cast<uint8_t>(want >> (8 * (x % bytes_per_pixel)));
            if (memory[i] != want_byte) {
                log_line("Unlock back BAD(row %u byte %u is 0x%x, expected 0x%x)", static_cast<unsigned>(y),
                         static_cast<unsigned>(x), memory[i], want_byte);
                return;
            }
        }
        log_line("Unlock back ok");
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void **object) override {
        *object = nullptr;
        log_line("unexpected IDirectDrawSurface::QueryInterface on %s", name);
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override {
        log_line("AddRef %s", name);
        return ++references;
    }
    ULONG STDMETHODCALLTYPE Release() override {
        log_line("Release %s", name);
        return --references;
    }
    HRESULT STDMETHODCALLTYPE Blt(LPRECT target, LPDIRECTDRAWSURFACE source, LPRECT source_rect, DWORD flags,
                                  LPDDBLTFX effects) override {
        char where[96];
        RECT client;
        POINT origin{0, 0};
        GetClientRect(layer_window, &client);
        ClientToScreen(layer_window, &origin);
        OffsetRect(&client, origin.x, origin.y);
        if (target && EqualRect(target, &client))
            snprintf(where, sizeof where, "client %ldx%ld", client.right - client.left, client.bottom - client.top);
        else if (target)
            snprintf(where, sizeof where, "%ld,%ld,%ld,%ld BAD(not the client area %ld,%ld,%ld,%ld)", target->left,
                     target->top, target->right, target->bottom, client.left, client.top, client.right,
                     client.bottom);
        else
            snprintf(where, sizeof where, "BAD(no target rectangle)");
        const char *from = source == the_back() ? "back" : source == the_primary() ? "primary" : "other";
        if (source_rect)
            log_line("Blt %s %s %ld,%ld,%ld,%ld %s 0x%lx%s", name, from, source_rect->left, source_rect->top,
                     source_rect->right, source_rect->bottom, where, flags, effects ? " BAD(effects)" : "");
        else
            log_line("Blt %s %s BAD(no source rectangle) %s 0x%lx", name, from, where, flags);
        // A display's present takes a while: without it the frame loop,
        // which has no pacing, would write thousands of lines a second.
        Sleep(4);
        return DD_OK;
    }
    HRESULT STDMETHODCALLTYPE GetPixelFormat(LPDDPIXELFORMAT format) override {
        const bool failed = fails(step_pixel_format);
        log_line("GetPixelFormat %s%s%s", name, format->dwSize == sizeof(DDPIXELFORMAT) ? "" : " BAD(dwSize)",
                 failed ? " failed" : "");
        if (failed) return DDERR_GENERIC;
        format->dwFlags = config.flags;
        format->dwFourCC = 0;
        format->dwRGBBitCount = config.bits;
        format->dwRBitMask = config.red;
        format->dwGBitMask = config.green;
        format->dwBBitMask = config.blue;
        format->dwRGBAlphaBitMask = 0;
        return DD_OK;
    }
    HRESULT STDMETHODCALLTYPE Lock(LPRECT area, LPDDSURFACEDESC description, DWORD flags, HANDLE event) override {
        if (is_primary || !memory) {
            log_line("Lock %s BAD(not the back surface)", name);
            return DDERR_GENERIC;
        }
        ++locks;
        bool failed = false;
        for (unsigned i = 0; i < config.lock_failure_count; ++i) failed |= config.lock_failures[i] == locks;
        // The program draws a frame for every update, shown or not.
        next_noise_frame(failed ? nullptr : expected, static_cast<size_t>(width) * height);
        log_line("Lock %s 0x%lx%s%s%s%s%s", name, flags, area ? " BAD(rectangle)" : "",
                 description->dwSize == sizeof(DDSURFACEDESC) ? "" : " BAD(dwSize)", event ? " BAD(event)" : "",
                 locked ? " BAD(already locked)" : "", failed ? " failed" : "");
        if (failed) return DDERR_SURFACELOST;
        locked = true;
        description->dwFlags = DDSD_WIDTH | DDSD_HEIGHT | DDSD_PITCH | DDSD_LPSURFACE | DDSD_PIXELFORMAT;
        description->dwWidth = width;
        description->dwHeight = height;
        description->lPitch = pitch;
        description->lpSurface = pixels();
        return DD_OK;
    }
    HRESULT STDMETHODCALLTYPE Unlock(LPVOID surface) override {
        if (!locked) {
            log_line("Unlock %s BAD(not locked)", name);
            return DDERR_NOTLOCKED;
        }
        locked = false;
        if (surface != pixels()) {
            log_line("Unlock %s BAD(address is not the locked lpSurface)", name);
            return DD_OK;
        }
        check_content();
        return DD_OK;
    }
    HRESULT STDMETHODCALLTYPE Restore() override {
        log_line("Restore %s", name);
        return DD_OK;
    }
    HRESULT STDMETHODCALLTYPE SetClipper(LPDIRECTDRAWCLIPPER clipper) override {
        const bool failed = fails(step_set_clipper);
        log_line("SetClipper %s %s%s", name,
                 clipper == reinterpret_cast<IDirectDrawClipper *>(the_clipper()) ? "clipper" : "other",
                 failed ? " failed" : "");
        return result(failed);
    }
    UNEXPECTED(AddAttachedSurface, LPDIRECTDRAWSURFACE)
    UNEXPECTED(AddOverlayDirtyRect, LPRECT)
    UNEXPECTED(BltBatch, LPDDBLTBATCH, DWORD, DWORD)
    UNEXPECTED(BltFast, DWORD, DWORD, LPDIRECTDRAWSURFACE, LPRECT, DWORD)
    UNEXPECTED(DeleteAttachedSurface, DWORD, LPDIRECTDRAWSURFACE)
    UNEXPECTED(EnumAttachedSurfaces, LPVOID, LPDDENUMSURFACESCALLBACK)
    UNEXPECTED(EnumOverlayZOrders, DWORD, LPVOID, LPDDENUMSURFACESCALLBACK)
    UNEXPECTED(Flip, LPDIRECTDRAWSURFACE, DWORD)
    UNEXPECTED(GetAttachedSurface, LPDDSCAPS, LPDIRECTDRAWSURFACE *)
    UNEXPECTED(GetBltStatus, DWORD)
    UNEXPECTED(GetCaps, LPDDSCAPS)
    UNEXPECTED(GetClipper, LPDIRECTDRAWCLIPPER *)
    UNEXPECTED(GetColorKey, DWORD, LPDDCOLORKEY)
    UNEXPECTED(GetDC, HDC *)
    UNEXPECTED(GetFlipStatus, DWORD)
    UNEXPECTED(GetOverlayPosition, LPLONG, LPLONG)
    UNEXPECTED(GetPalette, LPDIRECTDRAWPALETTE *)
    UNEXPECTED(GetSurfaceDesc, LPDDSURFACEDESC)
    UNEXPECTED(Initialize, LPDIRECTDRAW, LPDDSURFACEDESC)
    UNEXPECTED(IsLost)
    UNEXPECTED(ReleaseDC, HDC)
    UNEXPECTED(SetColorKey, DWORD, LPDDCOLORKEY)
    UNEXPECTED(SetOverlayPosition, LONG, LONG)
    UNEXPECTED(SetPalette, LPDIRECTDRAWPALETTE)
    UNEXPECTED(UpdateOverlay, LPRECT, LPDIRECTDRAWSURFACE, LPRECT, DWORD, LPDDOVERLAYFX)
    UNEXPECTED(UpdateOverlayDisplay, DWORD)
    UNEXPECTED(UpdateOverlayZOrder, DWORD, LPDIRECTDRAWSURFACE)
};

standin_clipper clipper_object;
standin_surface primary_object("primary", true);
standin_surface back_object("back", false);
standin_clipper *the_clipper() { return &clipper_object; }
standin_surface *the_primary() { return &primary_object; }
standin_surface *the_back() { return &back_object; }

struct standin_draw final : IDirectDraw {
    ULONG references = 1;
    bool painted_early = false;

    HRESULT unexpected(const char *method) {
        log_line("unexpected IDirectDraw::%s", method);
        return DDERR_UNSUPPORTED;
    }
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void **object) override {
        *object = nullptr;
        log_line("unexpected IDirectDraw::QueryInterface");
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override {
        log_line("AddRef ddraw");
        return ++references;
    }
    ULONG STDMETHODCALLTYPE Release() override {
        log_line("Release ddraw");
        return --references;
    }
    HRESULT STDMETHODCALLTYPE SetCooperativeLevel(HWND hwnd, DWORD flags) override {
        const bool failed = fails(step_cooperative);
        log_line("SetCooperativeLevel %s 0x%lx%s", window_name(hwnd), flags, failed ? " failed" : "");
        if (failed) return DDERR_GENERIC;
        // The window is on screen and has no primary surface yet: paint it
        // now, so that the log shows what the window procedure does with a
        // WM_PAINT in that state.
        if (!painted_early && hwnd == layer_window) {
            painted_early = true;
            log_line("UpdateWindow");
            InvalidateRect(hwnd, nullptr, FALSE);
            UpdateWindow(hwnd);
        }
        return DD_OK;
    }
    HRESULT STDMETHODCALLTYPE CreateSurface(LPDDSURFACEDESC description, LPDIRECTDRAWSURFACE *surface,
                                            IUnknown *outer) override {
        *surface = nullptr;
        const bool primary = description->ddsCaps.dwCaps & DDSCAPS_PRIMARYSURFACE;
        const bool failed = fails(primary ? step_primary : step_back);
        char extra[64] = "";
        if (!primary) snprintf(extra, sizeof extra, " %lux%lu", description->dwWidth, description->dwHeight);
        log_line("CreateSurface %s 0x%lx 0x%lx%s%s%s%s", primary ? "primary" : "back", description->dwFlags,
                 description->ddsCaps.dwCaps, extra,
                 description->dwSize == sizeof(DDSURFACEDESC) ? "" : " BAD(dwSize)", outer ? " BAD(outer)" : "",
                 failed ? " failed" : "");
        if (failed) return DDERR_GENERIC;
        if (!primary && !back_object.memory) back_object.make_memory(description->dwWidth, description->dwHeight);
        *surface = primary ? &primary_object : &back_object;
        return DD_OK;
    }
    HRESULT STDMETHODCALLTYPE CreateClipper(DWORD flags, LPDIRECTDRAWCLIPPER *clipper, IUnknown *outer) override {
        *clipper = nullptr;
        const bool failed = fails(step_clipper);
        log_line("CreateClipper 0x%lx%s%s", flags, outer ? " BAD(outer)" : "", failed ? " failed" : "");
        if (failed) return DDERR_GENERIC;
        *clipper = &clipper_object;
        return DD_OK;
    }
    HRESULT STDMETHODCALLTYPE RestoreDisplayMode() override {
        log_line("RestoreDisplayMode");
        return DD_OK;
    }
    UNEXPECTED(Compact)
    UNEXPECTED(CreatePalette, DWORD, LPPALETTEENTRY, LPDIRECTDRAWPALETTE *, IUnknown *)
    UNEXPECTED(DuplicateSurface, LPDIRECTDRAWSURFACE, LPDIRECTDRAWSURFACE *)
    UNEXPECTED(EnumDisplayModes, DWORD, LPDDSURFACEDESC, LPVOID, LPDDENUMMODESCALLBACK)
    UNEXPECTED(EnumSurfaces, DWORD, LPDDSURFACEDESC, LPVOID, LPDDENUMSURFACESCALLBACK)
    UNEXPECTED(FlipToGDISurface)
    UNEXPECTED(GetCaps, LPDDCAPS, LPDDCAPS)
    UNEXPECTED(GetDisplayMode, LPDDSURFACEDESC)
    UNEXPECTED(GetFourCCCodes, LPDWORD, LPDWORD)
    UNEXPECTED(GetGDISurface, LPDIRECTDRAWSURFACE *)
    UNEXPECTED(GetMonitorFrequency, LPDWORD)
    UNEXPECTED(GetScanLine, LPDWORD)
    UNEXPECTED(GetVerticalBlankStatus, WINBOOL *)
    UNEXPECTED(Initialize, GUID *)
    UNEXPECTED(SetDisplayMode, DWORD, DWORD, DWORD)
    UNEXPECTED(WaitForVerticalBlank, DWORD, HANDLE)
};

standin_draw draw_object;

// --- the program's calls around DirectDraw (import table patches) -------------

FARPROC WINAPI hook_GetProcAddress(HMODULE module, LPCSTR name) {
    const FARPROC entry = GetProcAddress(module, name);
    if (module == this_module)
        log_line("GetProcAddress %s%s", IS_INTRESOURCE(name) ? "(ordinal)" : name, entry ? "" : " -> null");
    return entry;
}

BOOL WINAPI hook_FreeLibrary(HMODULE module) {
    log_line("FreeLibrary %s", module == this_module ? "ddraw" : "other");
    return FreeLibrary(module);
}

void WINAPI hook_Sleep(DWORD ms) {
    log_line("Sleep %lu", ms);
    Sleep(ms);
}

void WINAPI hook_ExitProcess(UINT code) {
    log_line("ExitProcess %u", code);
    ExitProcess(code);
}

ATOM WINAPI hook_RegisterClassA(const WNDCLASSA *c) {
    log_line("RegisterClassA %s 0x%x", c->lpszClassName, c->style);
    return RegisterClassA(c);
}

HWND WINAPI hook_CreateWindowExA(DWORD ex_style, LPCSTR class_name, LPCSTR title, DWORD style, int x, int y, int w,
                                 int h, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
    log_line("CreateWindowExA %s 0x%lx", class_name, style);
    layer_window = CreateWindowExA(ex_style, class_name, title, style, x, y, w, h, parent, menu, instance, param);
    return layer_window;
}

BOOL WINAPI hook_ShowWindow(HWND hwnd, int how) {
    log_line("ShowWindow %d", how);
    return ShowWindow(hwnd, how);
}

BOOL WINAPI hook_DestroyWindow(HWND hwnd) {
    log_line("DestroyWindow %s", window_name(hwnd));
    return DestroyWindow(hwnd);
}

bool logged_message(UINT message) {
    return message == WM_PAINT || message == WM_CLOSE || message == WM_KEYDOWN || message == WM_SYSCOMMAND;
}

LRESULT WINAPI hook_DefWindowProcA(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_PAINT) log_line("DefWindowProcA %u", message);
    if (message == WM_KEYDOWN || message == WM_SYSCOMMAND)
        log_line("DefWindowProcA %u 0x%lx", message, static_cast<unsigned long>(wparam));
    return DefWindowProcA(hwnd, message, wparam, lparam);
}

LRESULT WINAPI hook_DispatchMessageA(const MSG *m) {
    const bool logged = logged_message(m->message);
    if (logged) log_line("dispatch %u 0x%lx", m->message, static_cast<unsigned long>(m->wParam));
    const LRESULT r = DispatchMessageA(m);
    if (logged)
        log_line("dispatched %u 0x%lx -> %ld", m->message, static_cast<unsigned long>(m->wParam), static_cast<long>(r));
    return r;
}

BOOL WINAPI hook_SystemParametersInfoA(UINT action, UINT ui_param, PVOID pv_param, UINT win_ini) {
    log_line("SystemParametersInfoA %u %u %u", action, ui_param, win_ini);
    return SystemParametersInfoA(action, ui_param, pv_param, win_ini);
}

// Points the program's import slots for the named functions at the hooks.
// The hooks call the real functions through this module's own imports.
void patch_imports(HMODULE program) {
    static const struct {
        const char *dll, *function;
        void *hook;
    } hooks[] = {
        {"kernel32.dll", "GetProcAddress", reinterpret_cast<void *>(hook_GetProcAddress)},
        {"kernel32.dll", "FreeLibrary", reinterpret_cast<void *>(hook_FreeLibrary)},
        {"kernel32.dll", "Sleep", reinterpret_cast<void *>(hook_Sleep)},
        {"kernel32.dll", "ExitProcess", reinterpret_cast<void *>(hook_ExitProcess)},
        {"user32.dll", "RegisterClassA", reinterpret_cast<void *>(hook_RegisterClassA)},
        {"user32.dll", "CreateWindowExA", reinterpret_cast<void *>(hook_CreateWindowExA)},
        {"user32.dll", "ShowWindow", reinterpret_cast<void *>(hook_ShowWindow)},
        {"user32.dll", "DestroyWindow", reinterpret_cast<void *>(hook_DestroyWindow)},
        {"user32.dll", "DefWindowProcA", reinterpret_cast<void *>(hook_DefWindowProcA)},
        {"user32.dll", "DispatchMessageA", reinterpret_cast<void *>(hook_DispatchMessageA)},
        {"user32.dll", "SystemParametersInfoA", reinterpret_cast<void *>(hook_SystemParametersInfoA)},
    };
    auto *base = reinterpret_cast<uint8_t *>(program);
    const auto *dos = reinterpret_cast<const IMAGE_DOS_HEADER *>(base);
    const auto *nt = reinterpret_cast<const IMAGE_NT_HEADERS *>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY &imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (!imports.VirtualAddress) return;
    for (auto *d = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR *>(base + imports.VirtualAddress); d->Name; ++d) {
        const char *dll = reinterpret_cast<const char *>(base + d->Name);
        if (!d->OriginalFirstThunk) continue;
        auto *names = reinterpret_cast<const IMAGE_THUNK_DATA *>(base + d->OriginalFirstThunk);
        auto *slots = reinterpret_cast<IMAGE_THUNK_DATA *>(base + d->FirstThunk);
        for (; names->u1.AddressOfData; ++names, ++slots) {
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
            const auto *by_name = reinterpret_cast<const IMAGE_IMPORT_BY_NAME *>(base + names->u1.AddressOfData);
            for (const auto &h : hooks) {
                if (_stricmp(dll, h.dll) || strcmp(reinterpret_cast<const char *>(by_name->Name), h.function))
                    continue;
                DWORD old;
                VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, PAGE_READWRITE, &old);
                slots->u1.Function = reinterpret_cast<ULONG_PTR>(h.hook);
                VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, old, &old);
            }
        }
    }
}

}  // namespace

#ifndef DDRAW_STANDIN_NO_ENTRY
// The layer's entry point. No driver identifier and no outer object are
// expected.
extern "C" __declspec(dllexport) HRESULT WINAPI DirectDrawCreate(GUID *driver, LPDIRECTDRAW *object,
                                                                 IUnknown *outer) {
    const bool failed = fails(step_create);
    log_line("DirectDrawCreate%s%s%s", driver ? " BAD(driver)" : "", outer ? " BAD(outer)" : "",
             failed ? " failed" : "");
    *object = failed ? nullptr : &draw_object;
    return result(failed);
}
#endif

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    if (reason == DLL_PROCESS_ATTACH) {
        this_module = instance;
        char path[MAX_PATH];
        const DWORD n = GetEnvironmentVariableA("DDRAW_STANDIN_LOG", path, sizeof path);
        if (n && n < sizeof path)
            log_file = CreateFileA(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
        log_line("attach");
        read_config();
        // The hooks must outlive the layer's FreeLibrary: the screensaver
        // and exit calls come after it.
        HMODULE pinned;
        GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                           reinterpret_cast<LPCSTR>(&log_line), &pinned);
        patch_imports(GetModuleHandleA(nullptr));
    } else if (reason == DLL_PROCESS_DETACH) {
        log_line("detach %s", reserved ? "exit" : "unload");
    }
    return TRUE;
}
