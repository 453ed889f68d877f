/* qtw_window: plays the user at a classic dialog of another program, found by its caption.
 *   qtw_window wait  <caption> [milliseconds]   waits for the window (default 60000); prints its handle
 *   qtw_window text  <caption> <control id>     prints the control's text (UTF-8)
 *   qtw_window bar   <caption> <control id>     prints a progress bar's position
 *   qtw_window press <caption> <control id>     clicks a button (the dialog receives its BN_CLICKED)
 *   qtw_window type  <caption> <control id> <text>
 *                                               puts the text into an edit control, as typing it would
 *   qtw_window close <caption>                  the close box (WM_SYSCOMMAND SC_CLOSE)
 *   qtw_window link  <caption> <control id>     clicks the link (the first run of link-coloured pixels)
 *                                               of a link control with the mouse
 *   qtw_window linkurl <caption> <control id> [n]
 *                                               prints the address of a link control's link n (0 by
 *                                               default) as the control parsed it (LM_GETITEM); exit
 *                                               code 1 when the control holds no such link
 *   qtw_window rect  <caption> <control id>     prints a control's left, top, right and bottom in
 *                                               the pixels of the window's screenshot
 *   qtw_window click <caption> <control id>     clicks the middle of a control with the mouse (a static
 *                                               control that notifies gets its STN_CLICKED)
 *   qtw_window shot  <caption> <file.bmp>       saves the window as it shows on the screen
 *   qtw_window controls <caption>               prints each child window: id, class, visible, text
 *   qtw_window tree  <caption> <control id> [a/b/c]
 *                                               selects a tree view's item by its labels from the root
 *                                               (whole texts without outer blanks, without regard to
 *                                               case), expanding each item on the way as a click on
 *                                               its "+" would; without a path prints the items loaded
 *                                               so far, indented
 * Exit code 0 done, 1 window or control not found, 2 usage, 3 failure. */
#include <windows.h>
#include <commctrl.h>
#include <stdio.h>
#include <stdlib.h>
#include <wchar.h>

static void printUtf8(const wchar_t* text) {
    char buffer[8192];
    DWORD written;
    int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, buffer, sizeof(buffer) - 2, NULL, NULL);
    if (length <= 0) length = 1;
    buffer[length - 1] = '\n';
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), buffer, (DWORD)length, &written, NULL);
}

static HWND findWindow(const wchar_t* caption, DWORD waitMs) {
    DWORD waited = 0;
    for (;;) {
        HWND window = FindWindowW(NULL, caption);
        if (window && IsWindowVisible(window)) return window;
        if (waited >= waitMs) return NULL;
        Sleep(100);
        waited += 100;
    }
}

static HWND control(HWND window, const wchar_t* id) { return GetDlgItem(window, _wtoi(id)); }

/* The window's pixels from the screen as a 24-bit bottom-up BMP. */
static int saveShot(HWND window, const wchar_t* path) {
    RECT area;
    HDC screen, memory;
    HBITMAP bitmap;
    BITMAPINFOHEADER info;
    BITMAPFILEHEADER header;
    int width, height, stride;
    BYTE* pixels;
    HANDLE file;
    DWORD written;
    if (!GetWindowRect(window, &area)) return 3;
    width = area.right - area.left;
    height = area.bottom - area.top;
    if (width <= 0 || height <= 0) return 3;
    screen = GetDC(NULL);
    memory = CreateCompatibleDC(screen);
    bitmap = CreateCompatibleBitmap(screen, width, height);
    SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, screen, area.left, area.top, SRCCOPY);
    stride = (width * 3 + 3) & ~3;
    pixels = (BYTE*)malloc((size_t)stride * height);
    ZeroMemory(&info, sizeof(info));
    info.biSize = sizeof(info);
    info.biWidth = width;
    info.biHeight = height;
    info.biPlanes = 1;
    info.biBitCount = 24;
    info.biCompression = BI_RGB;
    GetDIBits(memory, bitmap, 0, height, pixels, (BITMAPINFO*)&info, DIB_RGB_COLORS);
    ZeroMemory(&header, sizeof(header));
    header.bfType = 0x4D42;
    header.bfOffBits = sizeof(header) + sizeof(info);
    header.bfSize = header.bfOffBits + stride * height;
    file = CreateFileW(path, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (file != INVALID_HANDLE_VALUE) {
        WriteFile(file, &header, sizeof(header), &written, NULL);
        WriteFile(file, &info, sizeof(info), &written, NULL);
        WriteFile(file, pixels, stride * height, &written, NULL);
        CloseHandle(file);
    }
    free(pixels);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(NULL, screen);
    return file == INVALID_HANDLE_VALUE ? 3 : 0;
}

static int isLinkColour(COLORREF colour) {
    /* Links draw in a blue; the dialogs' other texts are black, grey or red. */
    return GetBValue(colour) > 120 && GetRValue(colour) < 100 && GetGValue(colour) < 160;
}

static void clickAt(int x, int y) {
    INPUT input[3];
    const int screenWidth = GetSystemMetrics(SM_CXSCREEN) - 1,
              screenHeight = GetSystemMetrics(SM_CYSCREEN) - 1;
    ZeroMemory(input, sizeof(input));
    input[0].type = input[1].type = input[2].type = INPUT_MOUSE;
    input[0].mi.dx = MulDiv(x, 65535, screenWidth);
    input[0].mi.dy = MulDiv(y, 65535, screenHeight);
    input[0].mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    input[1].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    input[2].mi.dwFlags = MOUSEEVENTF_LEFTUP;
    SendInput(1, &input[0], sizeof(INPUT));
    Sleep(200);
    SendInput(2, &input[1], sizeof(INPUT));
}

/* LM_GETITEM writes into the structure its message points at, so it goes through a block of the
 * control's process's memory, as the tree's texts do. A control whose markup was not parsed as a link
 * answers FALSE: there is no item. */
static int printLinkUrl(HWND link, int index) {
    DWORD processId = 0;
    HANDLE process;
    BYTE* remote;
    LITEM item;
    SIZE_T moved = 0;
    DWORD_PTR answer = 0;
    int result = 3;
    GetWindowThreadProcessId(link, &processId);
    process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, processId);
    if (!process) return 3;
    remote = (BYTE*)VirtualAllocEx(process, NULL, sizeof(item), MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    if (remote) {
        ZeroMemory(&item, sizeof(item));
        item.mask = LIF_ITEMINDEX | LIF_URL;
        item.iLink = index;
        if (WriteProcessMemory(process, remote, &item, sizeof(item), &moved)) {
            if (!SendMessageTimeoutW(link, LM_GETITEM, 0, (LPARAM)remote, SMTO_ABORTIFHUNG, 5000, &answer)) {
                result = 3;
            } else if (!answer) {
                result = 1;
            } else if (ReadProcessMemory(process, remote, &item, sizeof(item), &moved)) {
                item.szUrl[L_MAX_URL_LENGTH - 1] = 0;
                printUtf8(item.szUrl);
                result = 0;
            }
        }
        VirtualFreeEx(process, remote, 0, MEM_RELEASE);
    }
    CloseHandle(process);
    return result;
}

static int clickLink(HWND window, HWND link) {
    RECT area;
    HDC screen;
    int x, y, first = -1, last = -1, row = -1;
    if (!GetWindowRect(link, &area)) return 3;
    SetForegroundWindow(window);
    Sleep(200);
    screen = GetDC(NULL);
    for (y = area.top; y < area.bottom && first < 0; ++y) {
        for (x = area.left; x < area.right; ++x) {
            if (isLinkColour(GetPixel(screen, x, y))) {
                if (first < 0) {
                    first = x;
                    row = y;
                }
                last = x;
            } else if (first >= 0 && x - last > 12) {
                break;
            }
        }
    }
    ReleaseDC(NULL, screen);
    if (first < 0) return 1;
    clickAt((first + last) / 2, row + 2);
    return 0;
}

static int clickMiddle(HWND window, HWND item) {
    RECT area;
    if (!GetWindowRect(item, &area)) return 3;
    SetForegroundWindow(window);
    Sleep(200);
    clickAt((area.left + area.right) / 2, (area.top + area.bottom) / 2);
    return 0;
}

static BOOL CALLBACK printControl(HWND child, LPARAM unused) {
    wchar_t className[128], text[512], line[800];
    (void)unused;
    GetClassNameW(child, className, sizeof(className) / sizeof(className[0]));
    text[0] = 0;
    SendMessageTimeoutW(child, WM_GETTEXT, sizeof(text) / sizeof(text[0]), (LPARAM)text, SMTO_ABORTIFHUNG,
                        5000, NULL);
    _snwprintf(line, sizeof(line) / sizeof(line[0]) - 1, L"%d\t%ls\t%d\t%ls", GetDlgCtrlID(child), className,
               IsWindowVisible(child) ? 1 : 0, text);
    line[sizeof(line) / sizeof(line[0]) - 1] = 0;
    printUtf8(line);
    return TRUE;
}

/* A tree view belongs to another process: its item texts are read through a scratch block of that
 * process's memory, since the control writes them where the message's structure points. */
typedef struct {
    HWND tree;
    HANDLE process;
    BYTE* remote;
} RemoteTree;

#define REMOTE_TEXT_CHARS 260

static int openRemoteTree(RemoteTree* remote, HWND tree) {
    DWORD processId = 0;
    remote->tree = tree;
    GetWindowThreadProcessId(tree, &processId);
    remote->process =
        OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, processId);
    if (!remote->process) return 0;
    remote->remote =
        (BYTE*)VirtualAllocEx(remote->process, NULL, sizeof(TVITEMW) + REMOTE_TEXT_CHARS * 2 + 16,
                              MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    if (!remote->remote) {
        CloseHandle(remote->process);
        return 0;
    }
    return 1;
}

static void closeRemoteTree(RemoteTree* remote) {
    VirtualFreeEx(remote->process, remote->remote, 0, MEM_RELEASE);
    CloseHandle(remote->process);
}

static HTREEITEM treeNext(HWND tree, UINT relation, HTREEITEM item) {
    DWORD_PTR answer = 0;
    if (!SendMessageTimeoutW(tree, TVM_GETNEXTITEM, relation, (LPARAM)item, SMTO_ABORTIFHUNG, 10000, &answer))
        return NULL;
    return (HTREEITEM)answer;
}

static int treeText(RemoteTree* remote, HTREEITEM item, wchar_t* text) {
    TVITEMW query;
    DWORD_PTR answer = 0;
    SIZE_T moved = 0;
    ZeroMemory(&query, sizeof(query));
    query.mask = TVIF_TEXT | TVIF_HANDLE;
    query.hItem = item;
    query.pszText = (LPWSTR)(remote->remote + sizeof(TVITEMW) + 8);
    query.cchTextMax = REMOTE_TEXT_CHARS;
    text[0] = 0;
    if (!WriteProcessMemory(remote->process, remote->remote, &query, sizeof(query), &moved)) return 0;
    if (!SendMessageTimeoutW(remote->tree, TVM_GETITEMW, 0, (LPARAM)remote->remote, SMTO_ABORTIFHUNG, 10000,
                             &answer) ||
        !answer)
        return 0;
    if (!ReadProcessMemory(remote->process, query.pszText, text, REMOTE_TEXT_CHARS * 2, &moved)) return 0;
    text[REMOTE_TEXT_CHARS - 1] = 0;
    return 1;
}

static void printTree(RemoteTree* remote, HTREEITEM item, int depth) {
    wchar_t text[REMOTE_TEXT_CHARS], line[REMOTE_TEXT_CHARS + 64];
    int guard = 0;
    for (; item && guard < 500; item = treeNext(remote->tree, TVGN_NEXT, item), ++guard) {
        treeText(remote, item, text);
        _snwprintf(line, sizeof(line) / sizeof(line[0]) - 1, L"%*ls%ls", depth * 2, L"", text);
        line[sizeof(line) / sizeof(line[0]) - 1] = 0;
        printUtf8(line);
        if (depth < 8) printTree(remote, treeNext(remote->tree, TVGN_CHILD, item), depth + 1);
    }
}

/* The shell names a drive without a volume label " (C:)": labels are compared without outer blanks. */
static wchar_t* trimmed(wchar_t* text) {
    size_t length;
    while (*text == L' ') ++text;
    length = wcslen(text);
    while (length > 0 && text[length - 1] == L' ') text[--length] = 0;
    return text;
}

static int selectTreePath(HWND tree, const wchar_t* path) {
    RemoteTree remote;
    wchar_t labels[1024], text[REMOTE_TEXT_CHARS];
    wchar_t *label, *end;
    HTREEITEM item, found = NULL;
    DWORD_PTR answer = 0;
    if (!openRemoteTree(&remote, tree)) return 3;
    item = treeNext(tree, TVGN_ROOT, NULL);
    if (!path) {
        printTree(&remote, item, 0);
        closeRemoteTree(&remote);
        return 0;
    }
    wcsncpy(labels, path, sizeof(labels) / sizeof(labels[0]) - 1);
    labels[sizeof(labels) / sizeof(labels[0]) - 1] = 0;
    for (label = labels; label; label = end ? end + 1 : NULL) {
        int guard = 0;
        end = wcschr(label, L'/');
        if (end) *end = 0;
        if (!*label) continue;
        if (found) {
            SendMessageTimeoutW(tree, TVM_EXPAND, TVE_EXPAND, (LPARAM)found, SMTO_ABORTIFHUNG, 30000,
                                &answer);
            item = treeNext(tree, TVGN_CHILD, found);
        }
        found = NULL;
        for (; item && guard < 500; item = treeNext(tree, TVGN_NEXT, item), ++guard) {
            if (treeText(&remote, item, text) && _wcsicmp(trimmed(text), label) == 0) {
                found = item;
                break;
            }
        }
        if (!found) {
            /* What the level holds, so that a failing test says why. */
            printUtf8(L"no such item; the tree holds:");
            printTree(&remote, treeNext(tree, TVGN_ROOT, NULL), 0);
            closeRemoteTree(&remote);
            return 1;
        }
    }
    closeRemoteTree(&remote);
    if (!found) return 2;
    /* Selecting as the caret notifies the owner (TVN_SELCHANGED) as a click does. */
    if (!SendMessageTimeoutW(tree, TVM_SELECTITEM, TVGN_CARET, (LPARAM)found, SMTO_ABORTIFHUNG, 10000,
                             &answer) ||
        !answer)
        return 3;
    SendMessageTimeoutW(tree, TVM_ENSUREVISIBLE, 0, (LPARAM)found, SMTO_ABORTIFHUNG, 10000, &answer);
    return 0;
}

int wmain(int argc, wchar_t** argv) {
    HWND window, item;
    wchar_t text[4096];
    if (argc < 3) return 2;
    window = findWindow(argv[2], wcscmp(argv[1], L"wait") == 0 && argc > 3 ? (DWORD)_wtoi(argv[3])
                                 : wcscmp(argv[1], L"wait") == 0           ? 60000
                                                                           : 2000);
    if (!window) return 1;
    if (wcscmp(argv[1], L"wait") == 0) {
        printf("window=%p\n", (void*)window);
        return 0;
    }
    if (wcscmp(argv[1], L"close") == 0) return PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0) ? 0 : 3;
    if (wcscmp(argv[1], L"controls") == 0) {
        EnumChildWindows(window, printControl, 0);
        return 0;
    }
    if (argc < 4) return 2;
    if (wcscmp(argv[1], L"shot") == 0) return saveShot(window, argv[3]);
    item = control(window, argv[3]);
    if (!item) return 1;
    if (wcscmp(argv[1], L"text") == 0) {
        DWORD_PTR copied = 0;
        text[0] = 0;
        if (!SendMessageTimeoutW(item, WM_GETTEXT, sizeof(text) / sizeof(text[0]), (LPARAM)text,
                                 SMTO_ABORTIFHUNG, 5000, &copied))
            return 3;
        printUtf8(text);
        return 0;
    }
    if (wcscmp(argv[1], L"bar") == 0) {
        DWORD_PTR position = 0;
        if (!SendMessageTimeoutW(item, 0x0408 /* PBM_GETPOS */, 0, 0, SMTO_ABORTIFHUNG, 5000, &position))
            return 3;
        printf("%lu\n", (unsigned long)position);
        return 0;
    }
    if (wcscmp(argv[1], L"press") == 0) {
        return PostMessageW(window, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(item), BN_CLICKED), (LPARAM)item) ? 0
                                                                                                          : 3;
    }
    if (wcscmp(argv[1], L"type") == 0) {
        DWORD_PTR answer = 0;
        if (argc < 5) return 2;
        return SendMessageTimeoutW(item, WM_SETTEXT, 0, (LPARAM)argv[4], SMTO_ABORTIFHUNG, 5000, &answer) &&
                       answer
                   ? 0
                   : 3;
    }
    if (wcscmp(argv[1], L"link") == 0) return clickLink(window, item);
    if (wcscmp(argv[1], L"rect") == 0) {
        RECT outer, inner;
        if (!GetWindowRect(window, &outer) || !GetWindowRect(item, &inner)) return 3;
        printf("%ld %ld %ld %ld\n", inner.left - outer.left, inner.top - outer.top, inner.right - outer.left,
               inner.bottom - outer.top);
        return 0;
    }
    if (wcscmp(argv[1], L"linkurl") == 0) return printLinkUrl(item, argc > 4 ? _wtoi(argv[4]) : 0);
    if (wcscmp(argv[1], L"click") == 0) return clickMiddle(window, item);
    if (wcscmp(argv[1], L"tree") == 0) return selectTreePath(item, argc > 4 ? argv[4] : NULL);
    return 2;
}
