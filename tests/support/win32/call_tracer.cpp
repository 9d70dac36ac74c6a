/*
 * Redirects a loaded program's imported functions to logging wrappers by overwriting addresses in
 * its import table. trace_program_calls does this once, and from then on the program's calls
 * through those slots reach a hook, which writes a line and passes the arguments on unchanged.
 * Functions the program looks up with GetProcAddress are returned as they are and so bypass the
 * hooks. The slots are not put back, so the module holding the hooks must stay loaded as long as
 * the program can call them.
 */
#include "call_tracer.h"

#include <cstdint>
#include <cstring>

#include "standin_log.h"

namespace {

HMODULE standin_module;
// The result of the latest hooked CreateWindowExA, hence null again if that call failed.
// DestroyWindow does not reset it.
HWND the_window;

FARPROC WINAPI hook_GetProcAddress(HMODULE module, LPCSTR name) {
    const FARPROC entry = GetProcAddress(module, name);
    // Logged after the call because the line reports its result. An ordinal is a small number in
    // place of the name pointer and must not be read as a string.
    if (module == standin_module)
        log_line("GetProcAddress %s%s", IS_INTRESOURCE(name) ? "(ordinal)" : name, entry ? "" : " -> null");
    return entry;
}

BOOL WINAPI hook_FreeLibrary(HMODULE module) {
    log_line("FreeLibrary %s", module == standin_module ? "ddraw" : "other");
    return FreeLibrary(module);
}

void WINAPI hook_Sleep(DWORD ms) {
    log_line("Sleep %lu", ms);
    Sleep(ms);
}

void WINAPI hook_ExitProcess(UINT code) {
    // The line has to come first, since ExitProcess does not return.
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
    // Messages sent during creation arrive before this assignment, so window_name does not yet
    // know the new window then.
    the_window = CreateWindowExA(ex_style, class_name, title, style, x, y, w, h, parent, menu, instance, param);
    return the_window;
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
    // The two lines bracket the call, so lines logged by the window procedure's own calls fall
    // between them.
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

}  // namespace

HWND program_window() { return the_window; }

// Without the null test, a null hwnd would count as the program's window before one exists.
const char *window_name(HWND hwnd) { return hwnd && hwnd == the_window ? "window" : "other"; }

// The hooks call the real functions through this module's own imports.
void trace_program_calls(HMODULE program, HMODULE standin) {
    // Set before any slot changes, because the hooks compare modules with it.
    standin_module = standin;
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
        // The loader overwrites the FirstThunk entries with addresses, so the names are read from
        // OriginalFirstThunk. The two tables run in parallel: entry n of one names slot n of the
        // other.
        if (!d->OriginalFirstThunk) continue;
        auto *names = reinterpret_cast<const IMAGE_THUNK_DATA *>(base + d->OriginalFirstThunk);
        auto *slots = reinterpret_cast<IMAGE_THUNK_DATA *>(base + d->FirstThunk);
        for (; names->u1.AddressOfData; ++names, ++slots) {
            // An import by ordinal has no name record, so its value must not be used as an offset
            // to one.
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
            const auto *by_name = reinterpret_cast<const IMAGE_IMPORT_BY_NAME *>(base + names->u1.AddressOfData);
            for (const auto &h : hooks) {
                // DLL names are compared without regard to case, as an import may say USER32.dll;
                // function names must match exactly.
                if (_stricmp(dll, h.dll) || strcmp(reinterpret_cast<const char *>(by_name->Name), h.function))
                    continue;
                DWORD old;
                // The slot may lie in a read-only page, so it is made writable for the one store
                // and its former protection is then restored. The second call passes &old because
                // VirtualProtect fails without a place for the previous value.
                VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, PAGE_READWRITE, &old);
                slots->u1.Function = reinterpret_cast<ULONG_PTR>(h.hook);
                VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, old, &old);
            }
        }
    }
}
