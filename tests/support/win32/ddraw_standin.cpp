// A logging stand-in for ddraw.dll, for the end-to-end tests of the DirectDraw
// layer. Put beside noisetest.exe and loaded through a DLL override
// (WINEDLLOVERRIDES=ddraw=n), it plays the display the test asks for: any
// pixel format and pitch, any step failing. Every call it sees goes to a log,
// one line each, so a test can check the order of the calls and that nothing
// follows a failure.
//
// This file is the fake DirectDraw: the objects and the entry point. Beside
// it, call_tracer.cpp logs the program's window and kernel calls around
// DirectDraw (class, window, paint, key dispatch, screensaver, sleep,
// unloading, exit), so that the log shows the whole sequence; and
// surface_check.cpp checks the back surface, whose memory the fake owns: at
// every Unlock it must hold the noise frame that the program drew (drawn
// here again with noisetest's own generator), converted by the masks, with
// the bytes between rows and around the surface untouched.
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
// Log lines (HEX with 0x; "window" is the window that CreateWindowExA made),
// besides the tracer's (call_tracer.h):
//   attach | detach exit | detach unload
//   DirectDrawCreate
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
// A failed step's line ends in " failed". A line with "BAD(...)" names a
// parameter or surface content that is wrong; "unexpected" a call the layer
// should not make.
#include <windows.h>
#include <ddraw.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "call_tracer.h"
#include "noisetest.h"
#include "standin_log.h"
#include "surface_check.h"

namespace {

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

HRESULT result(bool failed) { return failed ? DDERR_GENERIC : DD_OK; }

// The program's noise as it must be after the frame being presented: one
// frame drawn for every Lock of the back surface.
noisetest::noise_state program_noise;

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
    // The back surface's memory (surface_check.h).
    std::vector<uint8_t> memory;
    standin::surface_layout layout{};
    unsigned locks = 0;
    bool locked = false;

    explicit standin_surface(const char *n, bool primary) : name(n), is_primary(primary) {}

    HRESULT unexpected(const char *method) {
        log_line("unexpected IDirectDrawSurface::%s on %s", method, name);
        return DDERR_UNSUPPORTED;
    }
    uint8_t *pixels() { return memory.data() + standin::guard_bytes; }

    void make_memory(DWORD w, DWORD h) {
        const size_t row_bytes = w * ((config.bits + 7) / 8);
        layout = {w, h, config.pitch ? static_cast<size_t>(config.pitch) : row_bytes,
                  {config.bits, config.red, config.green, config.blue}};
        memory.resize(layout.memory_size());
        standin::fill_memory(memory);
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
        GetClientRect(program_window(), &client);
        ClientToScreen(program_window(), &origin);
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
        if (is_primary || memory.empty()) {
            log_line("Lock %s BAD(not the back surface)", name);
            return DDERR_GENERIC;
        }
        ++locks;
        bool failed = false;
        for (unsigned i = 0; i < config.lock_failure_count; ++i) failed |= config.lock_failures[i] == locks;
        // The program draws a frame for every update, shown or not.
        noisetest::draw_frame(program_noise);
        log_line("Lock %s 0x%lx%s%s%s%s%s", name, flags, area ? " BAD(rectangle)" : "",
                 description->dwSize == sizeof(DDSURFACEDESC) ? "" : " BAD(dwSize)", event ? " BAD(event)" : "",
                 locked ? " BAD(already locked)" : "", failed ? " failed" : "");
        if (failed) return DDERR_SURFACELOST;
        locked = true;
        description->dwFlags = DDSD_WIDTH | DDSD_HEIGHT | DDSD_PITCH | DDSD_LPSURFACE | DDSD_PIXELFORMAT;
        description->dwWidth = layout.width;
        description->dwHeight = layout.height;
        description->lPitch = static_cast<LONG>(layout.pitch);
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
        const auto check = standin::surface_matches(memory, layout, program_noise.frame);
        if (check.matches) log_line("Unlock back ok");
        else log_line("Unlock back BAD(%s)", check.fault.c_str());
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
        if (!painted_early && hwnd == program_window()) {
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
        if (!primary && (description->dwWidth != static_cast<DWORD>(noisetest::frame_width) ||
                         description->dwHeight != static_cast<DWORD>(noisetest::frame_height))) {
            log_line("CreateSurface back BAD(not the size of noisetest's frame)");
            return DDERR_GENERIC;
        }
        if (!primary && back_object.memory.empty())
            back_object.make_memory(description->dwWidth, description->dwHeight);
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
        open_log();
        log_line("attach");
        read_config();
        // The hooks must outlive the layer's FreeLibrary: the screensaver
        // and exit calls come after it.
        HMODULE pinned;
        GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                           reinterpret_cast<LPCSTR>(&log_line), &pinned);
        trace_program_calls(GetModuleHandleA(nullptr), instance);
    } else if (reason == DLL_PROCESS_DETACH) {
        log_line("detach %s", reserved ? "exit" : "unload");
    }
    return TRUE;
}
