// Reads a WAV file's comment chunk ("clm ") and cue points with a small python3 RIFF walker, so
// that tests check the chunks with a reader of their own rather than the plug-in's.
#pragma once

#include "tests/support/CommandOutput.h"
#include "tests/support/ScratchDir.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace testsupport {

// Per file, "comment|cue,cue,..." (the cue points' sample offsets); one walker reads them all
// (python3 starts slowly). Fewer entries when python3 cannot read a file.
inline std::vector<std::string> riffCommentAndCues(const std::vector<std::filesystem::path>& paths)
{
    const char* script = R"PY(
import struct, sys
for name in sys.argv[1:]:
    data = open(name, 'rb').read()
    assert data[0:4] == b'RIFF' and data[8:12] == b'WAVE'
    pos, comment, cues = 12, '', []
    while pos + 8 <= len(data):
        tag, size = data[pos:pos+4], struct.unpack('<I', data[pos+4:pos+8])[0]
        body = data[pos+8:pos+8+size]
        if tag == b'clm ':
            comment = body.rstrip(b'\0').decode()
        if tag == b'cue ':
            count = struct.unpack('<I', body[0:4])[0]
            cues = [struct.unpack('<I', body[4+24*i+20:4+24*i+24])[0] for i in range(count)]
        pos += 8 + size + (size & 1)
    print(comment + '|' + ','.join(map(str, cues)))
)PY";
    const std::filesystem::path scriptPath = scratchDir() / "riff_comment_and_cues.py";
    std::ofstream(scriptPath) << script;
    std::string command = "python3 '" + scriptPath.string() + "'";
    for (const std::filesystem::path& path : paths)
        command += " '" + path.string() + "'";
    const std::string output = commandOutput(command + " 2>/dev/null");
    std::vector<std::string> lines;
    for (size_t start = 0, end; (end = output.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(output.substr(start, end - start));
    return lines;
}

}  // namespace testsupport
