#pragma once

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>

// Switches the C library's number locale to one whose decimal mark is a
// comma, as a desktop toolkit does at start-up on a German or French desktop,
// and back when the object goes. An installed locale is taken first, else the
// one the build made from the system's locale sources (RUVO_TEST_LOCALE_DIR).
// Active() is false where neither exists: the caller skips.
class RuvoCommaLocale
{
public:
    RuvoCommaLocale()
    {
        const char* current = std::setlocale(LC_NUMERIC, nullptr);
        saved_ = current != nullptr ? current : "C";
        active_ = TryInstalled();
#ifdef RUVO_TEST_LOCALE_DIR
        if (!active_)
        {
            const char* path = std::getenv("LOCPATH");
            hadLocPath_ = path != nullptr;
            savedLocPath_ = hadLocPath_ ? path : "";
            setenv("LOCPATH", RUVO_TEST_LOCALE_DIR, 1);
            changedLocPath_ = true;
            active_ = TryInstalled();
        }
#endif
    }

    ~RuvoCommaLocale()
    {
        std::setlocale(LC_NUMERIC, saved_.c_str());
        if (changedLocPath_)
        {
            if (hadLocPath_)
            {
                setenv("LOCPATH", savedLocPath_.c_str(), 1);
            }
            else
            {
                unsetenv("LOCPATH");
            }
        }
    }

    RuvoCommaLocale(const RuvoCommaLocale&) = delete;
    RuvoCommaLocale& operator=(const RuvoCommaLocale&) = delete;

    bool Active() const
    {
        return active_;
    }

private:
    static bool TryInstalled()
    {
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8", "de_DE", "fr_FR"})
        {
            if (std::setlocale(LC_NUMERIC, name) != nullptr &&
                std::strcmp(std::localeconv()->decimal_point, ",") == 0)
            {
                return true;
            }
        }
        return false;
    }

    std::string saved_;
    std::string savedLocPath_;
    bool hadLocPath_ = false;
    bool changedLocPath_ = false;
    bool active_ = false;
};
