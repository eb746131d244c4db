#include "RuvoProject.h"

#include "RuvoError.h"
#include "RuvoPaths.h"
#include "RuvoProjectText.h"
#include "RuvoStopwatch.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <memory>
#include <new>
#include <stdexcept>
#include <type_traits>
#include <utility>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace
{
using Json = nlohmann::json;
namespace fs = std::filesystem;

// ---------------------------------------------------------------------------
// Paths

// Absolute in the sense of project files, which may come from Windows: a
// leading "/" or a drive letter.
bool IsAbsolutePath(const std::string& path)
{
    return (!path.empty() && path[0] == '/') || (path.size() > 1 && path[1] == ':');
}

// Member paths resolve against the project's own folder, so a project opened
// by a relative name must not resolve them against "/".
std::string AbsoluteProjectPath(const std::string& path)
{
    if (IsAbsolutePath(path))
    {
        return path;
    }
    std::error_code ec;
    const fs::path absolute = fs::absolute(RuvoUtility::OsPath(path), ec);
    return ec ? path : absolute.lexically_normal().string();
}

std::string FolderOf(const std::string& path)
{
    return path.substr(0, static_cast<std::size_t>(RuvoUtility::FindLastSeparator(path) + 1));
}

std::string Relative(const std::string& folder, const std::string& path)
{
    return path.empty() ? std::string() : RuvoUtility::GetRelativePath(folder, path);
}

std::string Absolute(const std::string& folder, const std::string& path)
{
    return IsAbsolutePath(path) ? path : RuvoUtility::GetAbsolutePath(folder, path);
}

std::string AbsoluteUnlessEmpty(const std::string& folder, const std::string& path)
{
    return path.empty() ? path : Absolute(folder, path);
}

// ---------------------------------------------------------------------------
// Writing

Json Number(float value)
{
    return Json(static_cast<double>(value));
}

Json DomainToJson(const RuvoDomain& d, const std::string& folder)
{
    Json j = Json::object();
    j["bathymetry"] = Relative(folder, d.bathyPath);
    j["coriolis"] = d.coriolis;
    j["depthThreshold"] = Number(d.depthThreshold);
    j["equation"] = RuvoUtility::EquationToString(d.equation);
    j["gauge"] = Relative(folder, d.gaugePath);
    return j;
}

// The flux keys are crossed; every existing project file is laid out so.
Json SourceToJson(const RuvoFaultInput& s, const std::string& folder)
{
    Json j = Json::object();
    j["eta"] = Relative(folder, s.eta);
    j["fluxY"] = Relative(folder, s.fluxX);
    j["fluxX"] = Relative(folder, s.fluxY);
    j["time"] = Number(s.time);
    return j;
}

void SettingsToJson(Json& j, const RuvoSimulationOptions& o, const std::string& folder)
{
    j["simulator"] = RuvoUtility::SimulatorToString(o.simulator);
    j["threads"] = static_cast<std::int64_t>(o.threads);
    j["saveType"] = RuvoUtility::SaveTypeToString(o.saveType);
    j["varDt"] = o.varDt;
    j["dt"] = Number(o.dt);
    j["start"] = Number(o.start);
    j["end"] = Number(o.end);
    j["fileInterval"] = Number(o.fileInterval);
    j["gaugeInterval"] = static_cast<std::uint64_t>(o.gaugeInterval);
    j["frictOmitThreshold"] = Number(o.frictOmitThreshold);
    j["frictionType"] = RuvoUtility::FrictionToString(o.frictionType);
    j["frictionConstant"] = Number(o.frictionConstant);
    j["frictionFileName"] = Relative(folder, o.frictionFileName);
    j["outputFlux"] = o.outputFlux;
    j["outputVelocity"] = o.outputVelocity;
    j["outputSqaureFR"] = o.outputSquareFR;
    j["fluxInterval"] = Number(o.fluxInterval);
    j["velocityInterval"] = Number(o.velocityInterval);
    j["squareFRInterval"] = Number(o.squareFRInterval);
    j["wallDepthLimit"] = Number(o.wallDepthLimit);
    j["velocityLimit"] = Number(o.velocityLimit);
    j["flowDepthLimit"] = Number(o.flowDepthLimit);
    j["periodicInputOn"] = o.periodicInputOn;
    j["timeEtaFileName"] = Relative(folder, o.timeEtaFileName);
    j["periodicEtaFrom"] = static_cast<std::uint64_t>(o.periodicEtaFrom);
    j["periodicEtaTo"] = static_cast<std::uint64_t>(o.periodicEtaTo);
    j["periodicInputAxis"] = RuvoUtility::PeriodAxisToString(o.periodicInputAxis);
    j["periodicFileUseOnlyEta"] = o.periodicFileUseOnlyEta;
    j["sedimentAnalysisOn"] = o.sedimentAnalysisOn;
    j["sedimentFile"] = Relative(folder, o.sedimentFile);
}

Json ProjectToJson(const std::vector<RuvoDomain>& domains, const std::vector<RuvoFaultInput>& sources,
                   const RuvoSimulationOptions& options, const std::string& folder)
{
    Json root = Json::object();
    root["domains"] = Json::array();
    for (const RuvoDomain& d : domains)
    {
        root["domains"].push_back(DomainToJson(d, folder));
    }
    root["sources"] = Json::array();
    for (const RuvoFaultInput& s : sources)
    {
        root["sources"].push_back(SourceToJson(s, folder));
    }
    SettingsToJson(root, options, folder);
    return root;
}

// A float that is infinite or not a number would be written as null, and the
// file could then never be opened again.
bool HasOnlyFiniteNumbers(const Json& value)
{
    if (value.is_structured())
    {
        for (const Json& item : value)
        {
            if (!HasOnlyFiniteNumbers(item))
            {
                return false;
            }
        }
        return true;
    }
    return !value.is_number_float() || std::isfinite(value.get<double>());
}

using FilePtr = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

// A fresh file beside target, opened exclusively, so that two saves never
// share one temporary file; it gets the permissions of any new file.
FilePtr CreateTemporaryBeside(const fs::path& target, fs::path& tempPath)
{
    const std::string prefix = "." + target.filename().string() + ".";
    const auto stamp = static_cast<unsigned long long>(RuvoStopwatch::NowNs());
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        tempPath = target.parent_path() / (prefix + std::to_string(stamp + attempt) + ".tmp");
        FilePtr f(std::fopen(tempPath.string().c_str(), "wbx"), &std::fclose);
        if (f || errno != EEXIST)
        {
            return f;
        }
    }
    return FilePtr(nullptr, &std::fclose);
}

// Flushes the file to the disk, so that the rename never publishes a file
// whose bytes a power cut could still lose.
bool SyncToDisk(std::FILE* f)
{
    if (std::fflush(f) != 0)
    {
        return false;
    }
#ifdef _WIN32
    return _commit(_fileno(f)) == 0;
#else
    return ::fsync(::fileno(f)) == 0;
#endif
}

// The file that saving to path replaces: a symbolic link is written through.
fs::path ReplacedFile(const std::string& osPath)
{
    std::error_code ec;
    if (fs::is_symlink(osPath, ec))
    {
        const fs::path resolved = fs::weakly_canonical(osPath, ec);
        if (!ec)
        {
            return resolved;
        }
    }
    return fs::path(osPath);
}

// Writes text to a temporary file beside the target and renames it over the
// target, so that a failed save leaves the previous project intact. An
// existing file keeps its permissions.
int ReplaceFile(const std::string& osPath, const std::string& text)
{
    const fs::path target = ReplacedFile(osPath);
    if (!target.has_filename())
    {
        return File_Not_Open;
    }
    fs::path tempPath;
    FilePtr f = CreateTemporaryBeside(target, tempPath);
    if (!f)
    {
        return File_Not_Open;
    }
    bool ok = std::fwrite(text.data(), 1, text.size(), f.get()) == text.size() && SyncToDisk(f.get());
    ok = std::fclose(f.release()) == 0 && ok;

    std::error_code ec;
    const fs::file_status existing = fs::status(target, ec);
    if (ok && fs::is_regular_file(existing))
    {
        fs::permissions(tempPath, existing.permissions(), ec);
    }
    if (ok)
    {
        fs::rename(tempPath, target, ec);
        ok = !ec;
    }
    if (!ok)
    {
        fs::remove(tempPath, ec);
        return File_Not_Open;
    }
    return OK;
}

// ---------------------------------------------------------------------------
// Reading. Every failure below throws a std::logic_error (a ProjectFault that
// says where and what) or a nlohmann::json::exception; ReadProject turns both
// into code 4.

class ProjectFault : public std::invalid_argument
{
public:
    using std::invalid_argument::invalid_argument;
};

// Any number form is accepted for any numeric field; a fraction is truncated
// for the integer fields. Values outside the field's range are refused:
// converting them would be undefined.
template <typename T> T NumberAs(const Json& value)
{
    if constexpr (std::is_floating_point_v<T>)
    {
        // Below this bound a double narrows to the largest float, at it to infinity.
        const double floatBound = std::ldexp(1.0, 128) - std::ldexp(1.0, 103);
        const double number = value.get<double>();
        if (!(std::fabs(number) < floatBound))
        {
            throw std::out_of_range("is out of the float range");
        }
        return static_cast<T>(number);
    }
    else
    {
        using Limits = std::numeric_limits<T>;
        const std::string range =
            "is out of the range " + std::to_string(Limits::min()) + " to " + std::to_string(Limits::max());
        if (value.is_number_float())
        {
            const double whole = std::trunc(value.get<double>());
            if (!(whole >= static_cast<double>(Limits::min()) && whole <= static_cast<double>(Limits::max())))
            {
                throw std::out_of_range(range);
            }
            return static_cast<T>(whole);
        }
        if (value.is_number_unsigned())
        {
            const auto number = value.get<std::uint64_t>();
            if (number > static_cast<std::uint64_t>(Limits::max()))
            {
                throw std::out_of_range(range);
            }
            return static_cast<T>(number);
        }
        const auto number = value.get<std::int64_t>();
        if (number < static_cast<std::int64_t>(Limits::min()) ||
            number > static_cast<std::int64_t>(Limits::max()))
        {
            throw std::out_of_range(range);
        }
        return static_cast<T>(number);
    }
}

// "a string", "an array", "null": what a value is, for a message.
std::string TypeText(const Json& value)
{
    const std::string name = value.type_name();
    if (value.is_null())
    {
        return name;
    }
    return (name[0] == 'a' || name[0] == 'o' ? "an " : "a ") + name;
}

// The members of one object of the file, read by key. A fault names the key
// and where the object lies ("domains[1]"); the keys read are remembered, so
// that the ones no reader asked for can be reported as ignored.
class ProjectObject
{
public:
    ProjectObject(const Json& object, std::string where) : object_(object), where_(std::move(where))
    {
        if (!object_.is_object())
        {
            throw ProjectFault((where_.empty() ? "the project" : where_) + " is " + TypeText(object_) +
                               ", expected an object");
        }
    }

    std::string String(const char* key)
    {
        return Typed(key, Json::value_t::string, "a string").get<std::string>();
    }
    bool Bool(const char* key) { return Typed(key, Json::value_t::boolean, "true or false").get<bool>(); }

    template <typename T> T Number(const char* key)
    {
        const Json& value = At(key);
        if (!value.is_number())
        {
            Fail(KeyText(key) + " is " + TypeText(value) + ", expected a number");
        }
        try
        {
            return NumberAs<T>(value);
        }
        catch (const std::out_of_range& range)
        {
            Fail(KeyText(key) + " = " + value.dump() + " " + range.what());
        }
    }

    // An enum by its name; names outside the table are listed in the fault.
    template <typename Enum>
    Enum Name(const char* key, Enum (*parse)(const std::string&), std::string (*print)(Enum), int count)
    {
        const std::string name = String(key);
        try
        {
            return parse(name);
        }
        catch (const std::domain_error&)
        {
            std::string names;
            for (int i = 0; i < count; ++i)
            {
                names += (i ? ", " : "") + print(static_cast<Enum>(i));
            }
            Fail(KeyText(key) + " = \"" + name + "\" is none of " + names);
        }
    }

    // A missing list is an empty one; anything but an array is an error.
    const Json& List(const char* key)
    {
        static const Json empty = Json::array();
        read_.push_back(key);
        const auto it = object_.find(key);
        if (it == object_.end())
        {
            return empty;
        }
        if (!it->is_array())
        {
            Fail(KeyText(key) + " is " + TypeText(*it) + ", expected an array");
        }
        return *it;
    }

    void WarnOfUnreadKeys(const std::string& file) const
    {
        for (const auto& member : object_.items())
        {
            if (std::find(read_.begin(), read_.end(), member.key()) == read_.end())
            {
                std::fprintf(stderr, "Warning: %s: %sunknown key '%s' ignored\n", file.c_str(),
                             Prefix().c_str(), member.key().c_str());
            }
        }
    }

private:
    const Json& At(const char* key)
    {
        read_.push_back(key);
        const auto it = object_.find(key);
        if (it == object_.end())
        {
            Fail("missing " + KeyText(key));
        }
        return *it;
    }

    const Json& Typed(const char* key, Json::value_t type, const char* expected)
    {
        const Json& value = At(key);
        if (value.type() != type)
        {
            Fail(KeyText(key) + " is " + TypeText(value) + ", expected " + expected);
        }
        return value;
    }

    static std::string KeyText(const char* key) { return std::string("key '") + key + "'"; }
    std::string Prefix() const { return where_.empty() ? std::string() : where_ + ": "; }
    [[noreturn]] void Fail(const std::string& what) const { throw ProjectFault(Prefix() + what); }

    const Json& object_;
    std::string where_;
    std::vector<std::string> read_;
};

std::string Where(const char* list, std::size_t index)
{
    return std::string(list) + "[" + std::to_string(index) + "]";
}

// Every key is read before the domain is built, so that a bad element does not
// first cost a grid header read.
RuvoDomain DomainFromJson(ProjectObject& j, const std::string& folder)
{
    const std::string bathymetry = Absolute(folder, j.String("bathymetry"));
    const std::string gauge = j.String("gauge");
    const RuvoDomainEquationType equation =
        j.Name("equation", RuvoUtility::StringToEquation, RuvoUtility::EquationToString, RUVO_EQUATION_SIZE);
    const bool coriolis = j.Bool("coriolis");
    const float depthThreshold = j.Number<float>("depthThreshold");

    RuvoDomain d = gauge.empty() ? RuvoDomain(bathymetry) : RuvoDomain(bathymetry, Absolute(folder, gauge));
    d.SetEquation(equation);
    d.SetCoriolis(coriolis);
    d.SetDepthThreshold(depthThreshold);
    return d;
}

RuvoFaultInput SourceFromJson(ProjectObject& j, const std::string& folder)
{
    RuvoFaultInput s;
    s.eta = Absolute(folder, j.String("eta"));
    s.fluxX = AbsoluteUnlessEmpty(folder, j.String("fluxY"));
    s.fluxY = AbsoluteUnlessEmpty(folder, j.String("fluxX"));
    s.time = j.Number<float>("time");
    return s;
}

void SettingsFromJson(RuvoSimulationOptions& o, ProjectObject& j, const std::string& folder)
{
    using namespace RuvoUtility;
    o.simulator = j.Name("simulator", StringToSimulator, SimulatorToString, RUVO_SIMULATOR_SIZE);
    o.threads = j.Number<std::int32_t>("threads");
    o.saveType = j.Name("saveType", StringToSaveType, SaveTypeToString, RUVO_SAVE_SIZE);
    o.varDt = j.Bool("varDt");
    o.dt = j.Number<float>("dt");
    o.start = j.Number<float>("start");
    o.end = j.Number<float>("end");
    o.fileInterval = j.Number<float>("fileInterval");
    o.gaugeInterval = j.Number<std::uint32_t>("gaugeInterval");
    o.frictOmitThreshold = j.Number<float>("frictOmitThreshold");
    o.frictionType = j.Name("frictionType", StringToFriction, FrictionToString, RUVO_FRICT_SIZE);
    o.frictionConstant = j.Number<float>("frictionConstant");
    o.frictionFileName = AbsoluteUnlessEmpty(folder, j.String("frictionFileName"));
    o.outputFlux = j.Bool("outputFlux");
    o.outputVelocity = j.Bool("outputVelocity");
    o.outputSquareFR = j.Bool("outputSqaureFR");
    o.fluxInterval = j.Number<float>("fluxInterval");
    o.velocityInterval = j.Number<float>("velocityInterval");
    o.squareFRInterval = j.Number<float>("squareFRInterval");
    o.wallDepthLimit = j.Number<float>("wallDepthLimit");
    o.velocityLimit = j.Number<float>("velocityLimit");
    o.flowDepthLimit = j.Number<float>("flowDepthLimit");
    o.periodicInputOn = j.Bool("periodicInputOn");
    o.timeEtaFileName = AbsoluteUnlessEmpty(folder, j.String("timeEtaFileName"));
    o.periodicEtaFrom = j.Number<std::uint32_t>("periodicEtaFrom");
    o.periodicEtaTo = j.Number<std::uint32_t>("periodicEtaTo");
    o.periodicInputAxis =
        j.Name("periodicInputAxis", StringToPeriodAxis, PeriodAxisToString, RUVO_PERIOD_SIZE);
    o.periodicFileUseOnlyEta = j.Bool("periodicFileUseOnlyEta");
    o.sedimentAnalysisOn = j.Bool("sedimentAnalysisOn");
    o.sedimentFile = AbsoluteUnlessEmpty(folder, j.String("sedimentFile"));
}

struct ProjectContents
{
    std::vector<RuvoDomain> domains;
    std::vector<RuvoFaultInput> sources;
    RuvoSimulationOptions options;
};

// Unknown keys are reported only for a file that was read whole: a fault
// stops the reading before every key has been asked for.
ProjectContents ProjectFromJson(const Json& root, const std::string& folder,
                                const RuvoSimulationOptions& current, const std::string& fileName)
{
    ProjectContents p{{}, {}, current};
    ProjectObject top(root, "");
    std::vector<ProjectObject> elements;
    const Json& domains = top.List("domains");
    for (std::size_t i = 0; i < domains.size(); ++i)
    {
        elements.emplace_back(domains[i], Where("domains", i));
        p.domains.push_back(DomainFromJson(elements.back(), folder));
    }
    const Json& sources = top.List("sources");
    for (std::size_t i = 0; i < sources.size(); ++i)
    {
        elements.emplace_back(sources[i], Where("sources", i));
        p.sources.push_back(SourceFromJson(elements.back(), folder));
    }
    SettingsFromJson(p.options, top, folder);
    top.WarnOfUnreadKeys(fileName);
    for (const ProjectObject& element : elements)
    {
        element.WarnOfUnreadKeys(fileName);
    }
    return p;
}

// The library's message without its exception id: "parse error at line 3,
// column 5: syntax error while parsing object ...".
std::string LibraryMessage(const nlohmann::json::exception& error)
{
    const std::string what = error.what();
    const std::size_t end = what.find("] ");
    return end == std::string::npos ? what : what.substr(end + 2);
}

int ReportUnreadable(const std::string& path, const std::string& reason)
{
    std::fprintf(stderr, "Cannot read %s: %s\n", path.c_str(), reason.c_str());
    return Corrupted_Project;
}
} // namespace

namespace RuvoUtility
{
int WriteProject(const std::vector<RuvoDomain>& domains, const std::vector<RuvoFaultInput>& sources,
                 const RuvoSimulationOptions& options, const std::string& path)
{
    RuvoStopwatch stopwatch;
    const std::string fullPath = AbsoluteProjectPath(path);
    try
    {
        const Json root = ProjectToJson(domains, sources, options, FolderOf(fullPath));
        if (!HasOnlyFiniteNumbers(root))
        {
            return Corrupted_Project;
        }
        const int code = ReplaceFile(OsPath(fullPath), ProjectJsonText(root));
        if (code != OK)
        {
            return code;
        }
    }
    catch (const nlohmann::json::exception&) // a path that is not UTF-8 text
    {
        return Corrupted_Project;
    }
    catch (const std::bad_alloc&)
    {
        return Out_Of_Memory;
    }
    std::printf("Saved Project %s. %fms\n", fullPath.c_str(), stopwatch.ElapsedMs());
    return OK;
}

int ReadProject(std::vector<RuvoDomain>& domains, std::vector<RuvoFaultInput>& sources,
                RuvoSimulationOptions& options, const std::string& path)
{
    RuvoStopwatch stopwatch;
    try
    {
        std::string text;
        const int read = ReadWholeFile(OsPath(path), text);
        if (read != OK)
        {
            return read == Out_Of_Memory ? Out_Of_Memory : File_Not_Open;
        }
        const Json root = Json::parse(text);
        ProjectContents project =
            ProjectFromJson(root, FolderOf(AbsoluteProjectPath(path)), options, GetFileName(path));
        // Moves cannot fail, so the caller sees either all of the file or none.
        domains = std::move(project.domains);
        sources = std::move(project.sources);
        options = std::move(project.options);
    }
    catch (const nlohmann::json::exception& error)
    {
        return ReportUnreadable(path, LibraryMessage(error));
    }
    catch (const std::logic_error& error)
    {
        return ReportUnreadable(path, error.what());
    }
    catch (const std::bad_alloc&)
    {
        return Out_Of_Memory;
    }
    std::printf("Opened Project %s. %fms\n", GetFileName(path).c_str(), stopwatch.ElapsedMs());
    return OK;
}
} // namespace RuvoUtility
