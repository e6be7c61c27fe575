// Safe file input and output for the host tools: one rule for all of them.
//
// - An input is read whole, but never past a limit that the tool states: a
//   folder is refused, a pipe (/dev/stdin, `<(...)`) works, and an endless
//   one (/dev/zero) is refused as soon as it passes the limit.
// - An output is written under a unique temporary name beside its final
//   name and renamed into place only when complete, so a failure leaves what
//   was there before. SIGINT, SIGTERM and SIGHUP remove the temporaries and
//   then end the process as the signal would have. An output that is not a
//   regular file (a pipe, /dev/null, /dev/full) is written in place.
// - Outputs are checked against the inputs and each other by the files they
//   name (device and inode), not by their spelling.
//
// Every error is one line that starts with the file's name (control
// characters escaped), ready for the tool to prefix with its own name.
// Single-threaded use only.
#pragma once
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fileio {

// `text` as it can be printed on one line: control characters and DEL are
// written as \xNN, and a backslash as two. Bytes from 0x80 up stay as they
// are, so that a UTF-8 name prints as itself, unless `escapeNonAscii` (for
// words that may hold any bytes).
std::string printable(const std::string& text, bool escapeNonAscii = false);

// Reads all of `path` into `bytes`. Fails, with `error` set, on a folder, on
// a file that cannot be read, and on more than `limit` bytes (without
// reading more than `limit` + 1 of them).
bool readWhole(const std::string& path,       // a file, a pipe or a device
               size_t limit,                  // the most bytes accepted
               std::vector<uint8_t>& bytes,   // replaced by the contents on success
               std::string& error);

// An input read front to back, a few bytes at a time, with no limit: for a
// tool that hands it to a reader. Open it with openInput, then readSome;
// it is closed when it goes out of scope.
struct Input {
    std::string path;  // the name given, for messages
    int fd = -1;

    Input() = default;
    Input(const Input&) = delete;
    Input& operator=(const Input&) = delete;
    ~Input();
};

// Opens `path` for readSome: a folder is refused, as by readWhole.
bool openInput(const std::string& path, Input& input, std::string& error);

// Reads up to `size` bytes into `buffer`, as many as `size` unless the file
// ends first: how many, 0 at the end, -1 with `error` set when it cannot be
// read.
long readSome(Input& input, uint8_t* buffer, size_t size, std::string& error);

// What a name refers to, for telling whether two names mean one file.
struct FileIdentity {
    dev_t device = 0;  // the file's, or for a file not yet there its folder's
    ino_t inode = 0;
    std::string name;  // empty for an existing file; else its name in that folder
};

// The identity of `path` after symbolic links; false with `error` set when
// neither the file nor its folder can be found.
bool identify(const std::string& path, FileIdentity& identity, std::string& error);
bool operator==(const FileIdentity& a, const FileIdentity& b);

// Refuses an output that is one of `inputs` or another of `outputs`.
// Empty names are skipped (an option not given).
bool checkDistinct(const std::vector<std::string>& inputs,   // the files a tool reads
                   const std::vector<std::string>& outputs,  // the files it writes
                   std::string& error);

// An output being written. Open it with openOutput, write with writeOutput,
// then commitOutputs (or discardOutput); one that goes out of scope
// uncommitted is discarded.
struct Output {
    std::string path;       // the name given, for messages
    std::string target;     // the file that is replaced: `path` after symbolic links
    std::string temporary;  // the unique name written first; empty when written in place
    int fd = -1;            // open for writing until committed or discarded
    mode_t mode = 0;        // the permissions the file gets: the old file's, else 0666 less the umask

    Output() = default;
    Output(Output&& other) noexcept;
    Output& operator=(Output&& other) noexcept;
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;
    ~Output();
};

// Starts writing `path`: a folder is refused, and so is a folder that
// cannot take a new file. Opening a pipe waits for its reader.
bool openOutput(const std::string& path, Output& output, std::string& error);

// Appends `size` bytes at `data`.
bool writeOutput(Output& output, const void* data, size_t size, std::string& error);

// Puts every output in place, all or none: each is flushed to the disk
// first, and if one cannot be renamed, those renamed before it get their
// old files back. Signals wait until the renames are over.
bool commitOutputs(const std::vector<Output*>& outputs, std::string& error);

// Removes what was written to a temporary; an output in place stays as it is.
void discardOutput(Output& output);

// openOutput, writeOutput and commitOutputs for one output of `size` bytes.
bool writeWhole(const std::string& path, const void* data, size_t size, std::string& error);

}  // namespace fileio
