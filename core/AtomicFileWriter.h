#pragma once

#include <time.h>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "core/FileDescriptor.h"
#include "core/OutputFolder.h"

namespace kestrova {

// Temporary files are written next to their target as ".kestrova-<process id>-XXXXXX". The
// process id only tells a person who made one; whether its writer still lives is told by the
// lock the writer holds on it (see RemoveStaleTemporaries).
inline constexpr const char* kTemporaryFilePrefix = ".kestrova-";

// Writes `size` bytes as the whole content of the file at `where`: into a temporary file in the
// same folder, flushed to the disk, then renamed over the target, so that a failure part-way (a
// full disk, a killed process, a power cut) never leaves a truncated or empty file in place of an
// existing one. The folders of `where.name` are made when missing; none is reached through a
// link (OutputFolder.h). The output is always a new directory entry in its folder: a link
// standing at its name is replaced (the file it pointed to stays untouched). An existing file
// that the running user may not write to (by the effective ids) is refused and left untouched;
// a replaced one keeps its permissions, and its owner and group where the system allows.
// `modification_time`, when given, is set on the temporary before the rename, so an output
// never shows a wrong time. Raises "Cannot create file "<where.Path()>". <reason>".
void WriteFileAtomically(const OutputLocation& where, const unsigned char* data, size_t size,
                         const std::optional<timespec>& modification_time = std::nullopt);
// The same for a path: its folder part is the named folder.
void WriteFileAtomically(const std::string& path, const unsigned char* data, size_t size);

// WriteFileAtomically in two steps, so that many outputs can share one flush: an output
// written under its temporary name, held open and locked until it is committed. One that is
// never committed is removed when the object goes.
class PendingOutput {
public:
    PendingOutput() = default;
    PendingOutput(PendingOutput&& other) noexcept = default;
    PendingOutput& operator=(PendingOutput&& other) noexcept;
    PendingOutput(const PendingOutput&) = delete;
    PendingOutput& operator=(const PendingOutput&) = delete;
    ~PendingOutput();

private:
    friend PendingOutput WriteTemporaryFile(const OutputLocation&, const unsigned char*, size_t,
                                            const std::optional<timespec>&);
    friend std::vector<std::string> CommitOutputs(std::vector<PendingOutput*>& outputs,
                                                  bool in_order);
    friend void WriteFileAtomically(const std::string&, const unsigned char*, size_t);
    friend void WriteFileAtomically(const OutputLocation&, const unsigned char*, size_t,
                                    const std::optional<timespec>&);
    // Errors name `message_path`.
    static PendingOutput Write(const OutputLocation& where, const std::string& message_path,
                               const unsigned char* data, size_t size,
                               const std::optional<timespec>& modification_time);
    // Removes the temporary, unless it was committed.
    void Abandon();

    FileDescriptor folder_;
    FileDescriptor file_;  // open until the temporary is committed or removed
    std::string temporary_;
    std::string leaf_;
    std::string message_path_;
};

// The first step: the data in a temporary file next to the target, its time set when given.
// Raises as WriteFileAtomically does.
PendingOutput WriteTemporaryFile(const OutputLocation& where, const unsigned char* data,
                                 size_t size,
                                 const std::optional<timespec>& modification_time = std::nullopt);

// The second: flushes the data of all `outputs` to the disk, as one group where the system
// can (the writeback of every file is started before any is waited for, so one journal commit
// serves them all), then renames each over its target. Returns for each output the message of
// its failure, "" for success; a failed output leaves no temporary. With `in_order`, none after
// the first that fails gets its name either: each of those is removed, its message
// kNotCommitted.
std::vector<std::string> CommitOutputs(std::vector<PendingOutput*>& outputs, bool in_order = false);
inline constexpr const char* kNotCommitted = "not committed: an earlier output failed";

// Removes the temporary files that killed runs left in the folder of `where` (the named folder
// with the folder part of the name, opened as OutputFolder.h says): those that no process holds
// locked. A writer holds its temporary locked from creation to rename and the system releases
// the lock when the writer dies, so this judges liveness rightly across process namespaces and
// across machines that share the folder, where a process id means nothing. Errors are ignored:
// this is tidying, not part of any result.
void RemoveStaleTemporaries(const OutputLocation& where);
// The same for a folder.
void RemoveStaleTemporaries(const std::string& folder);

}  // namespace kestrova
