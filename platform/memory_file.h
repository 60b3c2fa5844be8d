#pragma once
// In-memory files: growable byte streams known by a number, through which a request record
// travels between a calling thread and its worker. Every operation takes the file's number and
// fails (false, or nothing read) once the file is closed, so a thread that still holds the number
// of a closed file can no longer reach its bytes. Any thread may use any file.

#include <string>
#include <string_view>

namespace platform {

// A new, empty file positioned at its start; its number is above 0 and never given out again.
int memory_file_create();

// Closes the file and releases its bytes; false when it was not open.
bool memory_file_close(int number);

bool memory_file_is_open(int number);

// Moves to the first byte.
bool memory_file_rewind(int number);

// Writes at the current position, overwriting and extending the file, and moves past the bytes.
bool memory_file_write(int number, std::string_view bytes);

// Writes each value as a 4-byte little-endian byte count followed by its bytes, all or nothing.
bool memory_file_write_counted(int number, const std::string* values, std::size_t count);

// Reads `count` values written as above from the current position into `values`; false (and the
// position unchanged) when the file ends before them.
bool memory_file_read_counted(int number, std::string* values, std::size_t count);

// Reads up to the next LF, which is consumed; a CR just before it is dropped. False at the end.
bool memory_file_read_line(int number, std::string& line);

// True when the position is at the end, or the file is not open.
bool memory_file_at_end(int number);

}  // namespace platform
