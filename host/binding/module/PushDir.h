#pragma once

#include <string>

// Keeps the current folder of the process and sets it again when the scope ends.
class CPushDir
{
public:
    CPushDir();
    ~CPushDir();
    CPushDir(const CPushDir&) = delete;
    CPushDir& operator=(const CPushDir&) = delete;

    const std::string& GetSaved() const { return saved_; }

private:
    std::string saved_;
};
