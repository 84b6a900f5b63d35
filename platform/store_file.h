#pragma once
// The host stand-in's store file on the system's own calls: read whole, replaced whole (written
// beside under a temporary name, flushed, then renamed over it while still held, so a reader sees
// the old file or the new one and never a part), and temporaries of dead writers removed.
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>

namespace platform::store_file {

// Why a call failed: the step ("cannot open"), the path it failed on and the system's reason.
struct Failure {
    std::string step;
    std::string path;
    std::string reason;
};

enum class ReadStatus { kRead, kFailed, kNotRegular, kTooLarge };

// Reads the regular file at path into text, refusing one larger than limit bytes (also one that
// grows past it while read). Never waits for a writer (a pipe without one).
ReadStatus ReadRegularFile(const std::string& path, std::uint64_t limit, std::string& text, Failure& failure);

// Writes what write puts on its stream to a new file named temporaryPrefix plus six letters or
// digits, flushes it, gives it the mode of the file it replaces (where the system has modes) and
// renames it over path. The temporary stays locked until the rename, and is removed when a step
// fails or write throws (the exception goes on).
bool ReplaceContents(const std::string& path, const std::string& temporaryPrefix,
                     const std::function<void(std::ostream&)>& write, Failure& failure);
// The same for a text held whole.
inline bool ReplaceContents(const std::string& path, const std::string& temporaryPrefix, const std::string& text,
                            Failure& failure) {
    return ReplaceContents(
        path, temporaryPrefix,
        [&](std::ostream& out) { out.write(text.data(), static_cast<std::streamsize>(text.size())); }, failure);
}

// Removes the regular file at path if it is this user's and no living writer holds it locked.
void RemoveIfUnheld(const std::string& path);

// The file that path names once its symbolic links are followed (a relative link from the
// directory of the link), so that a replacement goes to that file, beside it, and leaves the links
// as they are; path itself when it is no link (a link in one of its directories is left to the
// system). A link that names nothing gives the path it names (on Windows path itself); a loop of
// links gives path, for the open to refuse.
std::string ResolveSymbolicLinks(const std::string& path);

}  // namespace platform::store_file
