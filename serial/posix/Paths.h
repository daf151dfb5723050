// Path names as the POSIX backend compares them. Plain text work: nothing is
// looked up on the disk but the current folder.
#pragma once

#include <climits>
#include <string>
#include <unistd.h>
#include <vector>

namespace PosixSerial {

inline std::string BaseName(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The path made absolute, with "." and ".." and repeated or trailing slashes
// taken out, its links left as they are: the path as a program given it in
// full would name it. ".." above the root stays at the root.
inline std::string AbsolutePath(const std::string& path) {
    std::string full = path;
    if (full.empty() || full.front() != '/') {
        char cwd[PATH_MAX];
        full = (::getcwd(cwd, sizeof cwd) ? std::string(cwd) : std::string("/")) + "/" + full;
    }
    std::vector<std::string> parts;
    for (std::size_t start = 0; start <= full.size();) {
        std::size_t end = full.find('/', start);
        if (end == std::string::npos) end = full.size();
        const std::string part = full.substr(start, end - start);
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    std::string clean;
    for (const std::string& part : parts) clean += "/" + part;
    return clean.empty() ? "/" : clean;
}

} // namespace PosixSerial
