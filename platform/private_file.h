#pragma once
// Small files that only their owner may read (the host stand-in's key file, its work copies):
// read with the checks a private key gets, created whole and never over another file. On Linux
// the owner and the mode bits decide; on Windows the owner and the access list.
#include <cstddef>
#include <string>

namespace platform::private_file {

enum class ReadStatus { kRead, kAbsent, kSymbolicLink, kNotRegular, kOtherOwner, kOpenToOthers, kFailed };

struct ReadResult {
    ReadStatus status = ReadStatus::kFailed;
    // kOpenToOthers: what lets others in ("mode 0644") and how to close it ("chmod 600 <path>").
    std::string exposure;
    std::string remedy;
    // kFailed: the system's reason.
    std::string reason;
};

// Reads at most maxBytes of the file at path into text (a longer file gives maxBytes + 1 bytes,
// so the caller can tell); a symbolic link is not followed.
ReadResult Read(const std::string& path, std::size_t maxBytes, std::string& text);

enum class CreateStatus { kCreated, kExists, kFailed };

// Writes text to a new file at path that only this user can read: written whole under the
// temporary name "<path>.tmp-" plus six letters or digits, held (locked, or shared with nobody)
// until it is put in place without replacing a file that appeared meanwhile (kExists). A run
// killed before that leaves the temporary file, for store_file::RemoveIfUnheld. reason: the
// system's reason when kFailed.
CreateStatus Create(const std::string& path, const std::string& text, std::string& reason);

// A new, empty file only this user can read, named prefix + six letters or digits + suffix; its
// path, or empty with reason set.
std::string CreateUnique(const std::string& prefix, const std::string& suffix, std::string& reason);

// Removes the file; false when it could not be (absent included).
bool Remove(const std::string& path);

// For tests: files in the states the checks refuse.
namespace private_file_control {
// Lets every user read the file (Linux: mode 0644; Windows: an access list that grants Everyone).
bool ShareWithEveryone(const std::string& path);
// A symbolic link at link to target.
bool MakeSymbolicLink(const std::string& target, const std::string& link);
}  // namespace private_file_control

}  // namespace platform::private_file
