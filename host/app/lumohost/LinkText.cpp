/*
 * Cuts a text into plain and link parts, each tagged with its line number. SplitLinkText drops
 * carriage returns and walks the rows; splitLine consumes a row from the front, trying a bracketed
 * link first and then a bare address.
 */
#include "host/app/lumohost/LinkText.h"

#include <algorithm>

namespace {

void splitLine(std::string rest, int line, std::vector<SLinkTextPart>& parts)
{
    auto plain = [&](const std::string& text) {
        if (!text.empty())
            parts.push_back({text, {}, line});
    };
    while (!rest.empty()) {
        const std::size_t open = rest.find('[');
        if (open != std::string::npos) {
            const std::size_t close = rest.find(']', open);
            if (close != std::string::npos && rest.compare(close + 1, 5, "(http") == 0) {
                const std::size_t end = rest.find(')', close + 2);
                if (end != std::string::npos) {
                    // For "x [y](http:z) w" this yields plain "x ", then link "y" to "http:z", and
                    // leaves " w" for the next pass.
                    plain(rest.substr(0, open));
                    parts.push_back({rest.substr(open + 1, close - open - 1),
                                     rest.substr(close + 2, end - close - 2), line});
                    rest.erase(0, end + 1);
                    continue;
                }
            }
        }
        // npos is the largest value, so min gives the earlier address, or npos when neither is
        // there.
        const std::size_t start = std::min(rest.find("http://"), rest.find("https://"));
        if (start == std::string::npos) {
            plain(rest);
            break;
        }
        plain(rest.substr(0, start));
        std::size_t end = rest.find_first_of(" \t", start);
        if (end == std::string::npos)
            end = rest.size();
        const std::string link = rest.substr(start, end - start);
        parts.push_back({link, link, line});
        rest.erase(0, end);
    }
}

}  // namespace

std::vector<SLinkTextPart> SplitLinkText(const std::string& text)
{
    std::string clean;
    std::copy_if(text.begin(), text.end(), std::back_inserter(clean), [](char c) { return c != '\r'; });
    std::vector<SLinkTextPart> parts;
    int line = 0;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = clean.find('\n', start);
        std::string row = clean.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // The blank gives an empty row a part of its own, so a trailing empty line still counts in
        // the layout's height.
        splitLine(row.empty() ? std::string(" ") : row, line, parts);
        if (end == std::string::npos)
            break;
        start = end + 1;
        ++line;
    }
    return parts;
}
