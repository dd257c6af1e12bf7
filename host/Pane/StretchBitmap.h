// A bitmap loaded from the module's resources, a file, or a packed device-independent bitmap
// (a ".bmp" file image) held in memory.
#pragma once

#include "host/ui/DC.h"

#include <cstddef>
#include <string>

class CStretchBitmap : public CBitmap
{
public:
    // A resource by number ("#<id>").
    virtual BOOL LoadBitmap(UINT resourceId);
    // A resource by name when fromResource, else a file of that name.
    virtual BOOL LoadImage(const std::string& name, bool fromResource);
    // Accepts data longer than 14 bytes that starts with "BM", is at least as long as its file
    // header says and whose info header is 12 bytes (16-bit sizes) or at least 16; uncompressed
    // rows of 24 or 32 bits are read from the offset the file header gives. False for anything
    // else, with no bitmap made.
    virtual BOOL CreateFromPackedDIB(const void* data, std::size_t size);
};
