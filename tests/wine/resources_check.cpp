// SPDX-License-Identifier: MIT
// Reads back the icon, manifest and version block linked into this program from installer.rc.
#include "check.h"

#include <windows.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace {

// Finds resources in the running program itself and compares their raw bytes with what the
// installer should carry. The icon check walks the group directory and follows its ids to the
// single images, the manifest is searched as text, and the version block is read from the
// program's own file. A resource that is not found has size 0, so the icon checks test the size
// before they read any bytes.
struct Resource
{
    const unsigned char *data = nullptr;
    DWORD size = 0;
};

Resource find(const wchar_t *name, const wchar_t *type)
{
    HRSRC found = FindResourceW(nullptr, name, type);
    if (!found)
        return {};
    // The pointer leads into the loaded module, so it stays valid while the program runs and
    // nothing has to be freed.
    return {static_cast<const unsigned char *>(LockResource(LoadResource(nullptr, found))),
            SizeofResource(nullptr, found)};
}

std::uint32_t bigEndian32(const unsigned char *p)
{
    // PNG stores numbers with the highest byte first: 00 00 01 00 gives 1 << 8 = 256. The casts
    // come before the shifts, so a high first byte cannot overflow a signed int.
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

// PNG signature, then IHDR: width, height, bit depth 8 and colour type 6 (RGBA, 32 bits a pixel).
bool isRgbaPng(const Resource &image, std::uint32_t side)
{
    static const unsigned char signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    // The size test comes first because bytes up to offset 25 are read. After the 8-byte signature
    // and a 4-byte length, the chunk name is at 12, width at 16, height at 20, bit depth at 24 and
    // colour type at 25.
    return image.size > 26 && std::memcmp(image.data, signature, 8) == 0
            && std::memcmp(image.data + 12, "IHDR", 4) == 0 && bigEndian32(image.data + 16) == side
            && bigEndian32(image.data + 20) == side && image.data[24] == 8 && image.data[25] == 6;
}

bool isBitmap32(const Resource &image, LONG side)
{
    BITMAPINFOHEADER header;
    if (image.size < sizeof header)
        return false;
    // Copied, not cast, so the resource's alignment does not matter. For a side of 48 the height
    // must be 96.
    std::memcpy(&header, image.data, sizeof header);
    // An icon's bitmap is twice as high: the colour image and its mask.
    return header.biWidth == side && header.biHeight == 2 * side && header.biBitCount == 32;
}

void iconGroup()
{
    const Resource group = find(L"IDI_ICON1", RT_GROUP_ICON);
    if (!check(group.size >= 6, "the icon group IDI_ICON1 is there"))
        return;
    WORD count = 0;
    std::memcpy(&count, group.data + 4, 2);
    bool large = false;
    bool small = false;
    // A 6-byte header, with the count at offset 4, is followed by entries of 14 bytes. The second
    // condition keeps a wrong count from leading past the end: two entries need 6 + 28 = 34 bytes.
    for (WORD i = 0; i < count && 6u + 14u * (i + 1) <= group.size; ++i) {
        const unsigned char *entry = group.data + 6 + 14 * i;
        WORD bits = 0;
        WORD id = 0;
        std::memcpy(&bits, entry + 6, 2);
        std::memcpy(&id, entry + 12, 2);
        // The entry's last two bytes hold the id of the image, which is a resource of its own.
        const Resource image = find(MAKEINTRESOURCEW(id), RT_ICON);
        // A width byte of 0 stands for 256.
        if (entry[0] == 0 && entry[1] == 0 && bits == 32)
            large = large || isRgbaPng(image, 256);
        if (entry[0] == 48 && entry[1] == 48 && bits == 32)
            small = small || isBitmap32(image, 48);
    }
    check(large, "it holds a 256 x 256 PNG image of 32 bits a pixel");
    check(small, "it holds a 48 x 48 image of 32 bits a pixel");
}

void manifest()
{
    const Resource found = find(MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
    const std::string text(reinterpret_cast<const char *>(found.data), found.size);
    check(text.find("level=\"asInvoker\"") != std::string::npos, "the manifest asks for the invoker's rights");
    const std::size_t name = text.find("name=\"Microsoft.Windows.Common-Controls\"");
    // These two bounds enclose the element that holds the name, so the version must stand in that
    // same element, before or after the name. If the name is missing, the check below stops before
    // it uses them.
    const std::size_t start = text.rfind('<', name);
    const std::size_t end = text.find('>', name);
    check(name != std::string::npos
                  && text.substr(start, end - start).find("version=\"6.0.0.0\"") != std::string::npos,
          "and for the Common Controls 6.0.0.0");
}

void versionBlock()
{
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    // A size of 0 means there is no version block. The string is then empty and the check fails
    // without a second call.
    std::string block(GetFileVersionInfoSizeW(self, nullptr), '\0');
    if (!check(!block.empty() && GetFileVersionInfoW(self, 0, DWORD(block.size()), block.data()),
               "the version block is there"))
        return;
    VS_FIXEDFILEINFO *fixed = nullptr;
    UINT length = 0;
    // The pointers that VerQueryValueW gives lead into block, which must therefore outlive them.
    VerQueryValueW(block.data(), L"\\", reinterpret_cast<void **>(&fixed), &length);
    // Each half packs two numbers of 16 bits: 0x00010006 is 1 and 6, and the low half of 0 adds
    // .0.0.
    check(fixed && fixed->dwFileVersionMS == 0x00010006 && fixed->dwFileVersionLS == 0,
          "file version 1.6.0.0");
    check(fixed && fixed->dwProductVersionMS == 0x00010006 && fixed->dwProductVersionLS == 0,
          "product version 1.6.0.0");

    WORD *translation = nullptr;
    wchar_t *product = nullptr;
    wchar_t query[64] = L"";
    // Four bytes are one pair of language and code page, which names the string table: 0x0409 and
    // 0x04b0 would give 040904b0. Without a pair the query stays empty and the check below fails.
    if (VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void **>(&translation), &length)
        && length >= 4)
        swprintf(query, 64, L"\\StringFileInfo\\%04x%04x\\ProductName", translation[0], translation[1]);
    check(query[0] && VerQueryValueW(block.data(), query, reinterpret_cast<void **>(&product), &length)
                  && std::wstring(product) == L"VEXA Live USB online installer",
          "product name \"VEXA Live USB online installer\"");
}

} // namespace

int main()
{
    iconGroup();
    manifest();
    versionBlock();
    return failedChecks == 0 ? 0 : 1;
}
