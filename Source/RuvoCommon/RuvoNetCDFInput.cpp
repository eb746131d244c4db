/*
 * Opens a NetCDF file for reading by one of two routes, picked from a check of its header. Classic
 * files go straight to the library in this process. For another form, a spawned helper program
 * fills a temporary classic copy, its end is turned into a RuvoError code, and the copy is checked
 * and opened in place of the source. The helper's limits are shared by the whole process behind a
 * mutex. Reasons for failures are noted through NoteInputFault on the way, next to the returned
 * code.
 */
#include "RuvoNetCDFInput.h"

#include "RuvoError.h"
#include "RuvoInputFault.h"
#include "RuvoNetCDFHeader.h"
#include "RuvoPaths.h"

#include <netcdf.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace RuvoUtility
{
namespace
{
// Guards gLimits. Both accessors hold it and hand over whole structs, so no reader sees half of an
// update.
std::mutex gLimitsMutex;
RuvoNetCDFHelperLimits gLimits;

// Half the machine's memory, and at most 8 GB: the limit also bounds the
// classic copy on the disk, which a header asking for any size would fill.
std::uint64_t DefaultMemoryLimit()
{
    // A machine with 6 GB gets 3 GB, one with 64 GB gets the 8 GB ceiling. When sysconf cannot
    // tell the size, the limit is 4 GB.
    constexpr std::uint64_t kCeiling = std::uint64_t(8) << 30;
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0)
    {
        return kCeiling / 2;
    }
    return std::min(kCeiling, static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize) / 2);
}

bool IsExecutable(const std::string& path)
{
    return !path.empty() && access(path.c_str(), X_OK) == 0;
}

// Beside the library or program that holds this code (an installed layout),
// else where the build put it.
std::string HelperPath()
{
    static const char* const kName = "marevane-netcdf-helper";
    Dl_info info = {};
    // The address of this very function makes dladdr name the module it was linked into: the
    // shared library if there is one, not the program that loaded it.
    if (dladdr(reinterpret_cast<void*>(&HelperPath), &info) != 0 && info.dli_fname != nullptr)
    {
        std::string beside = info.dli_fname;
        beside = beside.substr(0, beside.find_last_of('/') + 1) + kName;
        if (IsExecutable(beside))
        {
            return beside;
        }
    }
    return RUVO_NETCDF_HELPER;
}

// An empty private file for the classic copy.
std::string MakeCopyFile()
{
    const char* dir = std::getenv("TMPDIR");
    std::string pattern = std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/marevane-nc-XXXXXX";
    // mkstemp creates the file and writes the real name over the six X in place, so pattern holds
    // the final path from here on.
    const int fd = mkstemp(pattern.data());
    if (fd < 0)
    {
        return std::string();
    }
    // Only the name is passed on, as the helper opens the file by its path. The file itself stays
    // on the disk until the destructor of RuvoNetCDFInput unlinks it.
    close(fd);
    return pattern;
}

// Spawned, not forked: the caller may run many threads, and a fork of a
// threaded program may only call what is safe after it.
pid_t SpawnHelper(const std::vector<std::string>& args)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    for (const int fd : {0, 1, 2})
    {
        // The library's error stacks of a damaged file are no message for the user.
        posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
    }
    // The pointers lead into the strings of args, which must stay unchanged until posix_spawn
    // returns. The list has to end with a null pointer, and argv[0] is also the path of the
    // program to run.
    std::vector<char*> argv;
    for (const std::string& a : args)
    {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    pid_t pid = -1;
    // posix_spawn returns its error number instead of setting errno; the result is folded into a
    // pid of -1 for the caller.
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return spawned == 0 ? pid : -1;
}

// Waits up to the wall-clock limit; a helper still running then is killed.
bool WaitForHelper(pid_t pid, unsigned wallSeconds, int& status)
{
    // The steady clock keeps the limit right when the system time is changed during the wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(wallSeconds);
    // The pause doubles from 200 microseconds (400, 800, up to 12800) and then stays at 20000, so
    // a quick helper is noticed at once and a slow one costs about 50 polls a second.
    auto pause = std::chrono::microseconds(200);
    for (;;)
    {
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid)
        {
            return true;
        }
        // A result of 0 means the helper still runs, and EINTR is simply tried again. After
        // another error there is no status to read.
        if (done < 0 && errno != EINTR)
        {
            return false;
        }
        if (std::chrono::steady_clock::now() >= deadline)
        {
            kill(pid, SIGKILL);
            // The killed helper must still be waited for, or it would remain as a zombie process.
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR)
            {
            }
            return false;
        }
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::microseconds(20000));
    }
}

void NoteTooLarge(const RuvoNetCDFHelperLimits& limits)
{
    NoteInputFault("the file asks for more memory than a grid may take (%llu MB)",
                   static_cast<unsigned long long>(limits.memoryBytes >> 20));
}

// The helper's result as a code, with the reason noted.
int HelperResult(bool finished, int status, const RuvoNetCDFHelperLimits& limits)
{
    if (!finished)
    {
        NoteInputFault("the NetCDF library did not finish reading the file within %u s", limits.wallSeconds);
        return Corrupted_Grid;
    }
    if (WIFSIGNALED(status))
    {
        const int sig = WTERMSIG(status);
        // SIGXFSZ comes from growing a file past its size limit, SIGXCPU or SIGKILL from using up
        // processor time. The SIGKILL sent by WaitForHelper does not arrive here, since that case
        // returns with finished false.
        if (sig == SIGXFSZ)
        {
            NoteTooLarge(limits);
        }
        else if (sig == SIGXCPU || sig == SIGKILL)
        {
            NoteInputFault("the NetCDF library did not finish reading the file within %u s of processor time",
                           limits.cpuSeconds);
        }
        else
        {
            NoteInputFault("the NetCDF (HDF5) library crashed on the file (signal %d): it is damaged", sig);
        }
        return Corrupted_Grid;
    }
    // The exit status is read as a RuvoError code, so the helper and this function must agree on
    // those numbers.
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : NCDF_Internal_Error;
    if (code == Out_Of_Memory)
    {
        NoteTooLarge(limits);
        return Corrupted_Grid;
    }
    if (code == File_Not_Open)
    {
        NoteInputFault("the NetCDF library cannot open it: it is no NetCDF file, or a damaged one");
    }
    else if (code != OK)
    {
        NoteInputFault("the NetCDF library failed while reading the file");
    }
    // Codes other than these two are folded into NCDF_Internal_Error, so a new exit code of the
    // helper needs its own case above to reach the caller.
    return code == OK || code == File_Not_Open ? code : NCDF_Internal_Error;
}

int CopyInHelper(const std::string& osPath, const std::string& copy)
{
    // One copy of the limits serves the whole run, so the messages name the values the helper was
    // given even if another thread sets new ones meanwhile.
    RuvoNetCDFHelperLimits limits = GetNetCDFHelperLimits();
    const std::string helper = HelperPath();
    if (!IsExecutable(helper))
    {
        NoteInputFault("it is no classic NetCDF file, and the helper that opens other NetCDF files (%s) is "
                       "missing",
                       helper.c_str());
        return NCDF_Internal_Error;
    }
    // The order of the arguments is the contract with the helper: program, source, copy, processor
    // seconds, bytes of memory. The wall-clock limit is not passed, because WaitForHelper enforces
    // it from this side.
    const pid_t pid = SpawnHelper(
        {helper, osPath, copy, std::to_string(limits.cpuSeconds), std::to_string(limits.memoryBytes)});
    if (pid < 0)
    {
        NoteInputFault("the helper that opens NetCDF files cannot be started");
        return NCDF_Internal_Error;
    }
    int status = 0;
    const bool finished = WaitForHelper(pid, limits.wallSeconds, status);
    return HelperResult(finished, status, limits);
}

int OpenClassic(const std::string& osPath, RuvoNetCDFHandle& file)
{
    const int status = file.Open(osPath, NC_NOWRITE);
    if (status != NC_NOERR)
    {
        NoteInputFault("the NetCDF library cannot open it: %s", nc_strerror(status));
        return File_Not_Open;
    }
    return OK;
}
} // namespace

void SetNetCDFHelperLimits(const RuvoNetCDFHelperLimits& limits)
{
    const std::lock_guard<std::mutex> lock(gLimitsMutex);
    gLimits = limits;
}

RuvoNetCDFHelperLimits GetNetCDFHelperLimits()
{
    const std::lock_guard<std::mutex> lock(gLimitsMutex);
    RuvoNetCDFHelperLimits limits = gLimits;
    // The 0 stays in gLimits and is replaced only in the returned copy, so callers get a usable
    // number.
    if (limits.memoryBytes == 0)
    {
        limits.memoryBytes = DefaultMemoryLimit();
    }
    return limits;
}

RuvoNetCDFInput::~RuvoNetCDFInput()
{
    Close();
    if (!copy_.empty())
    {
        unlink(copy_.c_str());
    }
}

int RuvoNetCDFInput::Open(const std::string& path)
{
    const std::string osPath = OsPath(path);
    if (!IsRegularFile(osPath))
    {
        return File_Not_Open;
    }
    switch (CheckClassicNetCDFHeader(osPath))
    {
    case RuvoNetCDFForm::Damaged:
        return Corrupted_Grid;
    case RuvoNetCDFForm::Classic:
        break;
    case RuvoNetCDFForm::NotClassic:
    {
        // The name is stored before the helper runs, so the destructor removes the copy also when
        // a later step fails.
        copy_ = MakeCopyFile();
        if (copy_.empty())
        {
            NoteInputFault("no temporary file can be made for a copy of it");
            return NCDF_Internal_Error;
        }
        const int code = CopyInHelper(osPath, copy_);
        if (code != OK)
        {
            return code;
        }
        // The copy is ours, but it is checked as any classic file would be.
        if (CheckClassicNetCDFHeader(copy_) != RuvoNetCDFForm::Classic)
        {
            return Corrupted_Grid;
        }
        // From here Id() refers to the copy, which must therefore last as long as this object.
        return OpenClassic(copy_, file_);
    }
    }
    return OpenClassic(osPath, file_);
}

// Lengths is meaningful only when the result is true, as a failure midway leaves it partly filled.
// A scalar variable has no dimensions and gives true with an empty list.
bool NetCDFVariableLengths(int nc, int var, std::vector<std::size_t>& lengths)
{
    int ndims = 0;
    // The count is checked before it sizes a vector, as a negative one would turn into a huge
    // size.
    if (nc_inq_varndims(nc, var, &ndims) != NC_NOERR || ndims < 0 || ndims > NC_MAX_VAR_DIMS)
    {
        return false;
    }
    std::vector<int> dims(static_cast<std::size_t>(ndims));
    if (ndims > 0 && nc_inq_vardimid(nc, var, dims.data()) != NC_NOERR)
    {
        return false;
    }
    lengths.assign(dims.size(), 0);
    for (std::size_t d = 0; d < dims.size(); ++d)
    {
        if (nc_inq_dimlen(nc, dims[d], &lengths[d]) != NC_NOERR)
        {
            return false;
        }
    }
    return true;
}
} // namespace RuvoUtility
