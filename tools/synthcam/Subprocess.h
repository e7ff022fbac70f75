#pragma once
// Running the outside programs the synthetic camera drives (the ffmpeg command line, the
// project's Python fixture writers) with an argument vector: no shell parses a path or a value.
#include <cstdio>
#include <string>
#include <vector>

namespace synthcam {

// Runs the program (searched on PATH) and waits; its exit status, -1 when it could not start or
// did not end normally. Prints the command with the failure.
int runProgram(const std::vector<std::string>& argv);

// A program whose standard input the caller writes (raw frames into an encoder).
class PipeWriter {
public:
    PipeWriter() = default;
    ~PipeWriter();
    PipeWriter(const PipeWriter&) = delete;
    PipeWriter& operator=(const PipeWriter&) = delete;

    bool start(const std::vector<std::string>& argv);
    bool write(const void* data, size_t bytes);
    // Closes the input and waits; true when the program ended with status 0.
    bool finish();

private:
    FILE* mInput = nullptr;
    int mPid = -1;
    std::string mCommand;
};

}  // namespace synthcam
