// The operating system's version as the update check reports it.
#pragma once

#include <string>
#include <string_view>

// The leading numbers of the kernel release joined by "." ("6.1.0" for "6.1.0-18-amd64").
std::string getOsVersionText();
// The same, from a given release text; empty when it does not begin with a number.
std::string osVersionTextOfRelease(std::string_view release);
