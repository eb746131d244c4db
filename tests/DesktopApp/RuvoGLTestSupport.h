#pragma once

#include <QImage>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QString>
#include <QSurfaceFormat>

#include <iostream>
#include <sstream>
#include <string>

// The surface format the program asks for: an OpenGL 4.4 core context.
// Set before the application object exists.
inline void RuvoRequestGL44Core()
{
    QSurfaceFormat format;
    format.setVersion(4, 4);
    format.setProfile(QSurfaceFormat::CoreProfile);
    QSurfaceFormat::setDefaultFormat(format);
}

// Whether a context made with the default format is OpenGL 4.4 or later.
inline bool RuvoContextHasGL44()
{
    QOffscreenSurface surface;
    surface.create();
    QOpenGLContext context;
    if (!context.create() || !context.makeCurrent(&surface))
        return false;
    const QSurfaceFormat made = context.format();
    context.doneCurrent();
    return made.version() >= qMakePair(4, 4);
}

// Collects what the code under test writes to standard output.
class RuvoCapturedStdout
{
public:
    RuvoCapturedStdout() : previous(std::cout.rdbuf(text.rdbuf())) {}
    ~RuvoCapturedStdout() { std::cout.rdbuf(previous); }
    RuvoCapturedStdout(const RuvoCapturedStdout&) = delete;
    RuvoCapturedStdout& operator=(const RuvoCapturedStdout&) = delete;
    bool Contains(const std::string& line) const { return text.str().find(line) != std::string::npos; }

private:
    std::ostringstream text;
    std::streambuf* previous;
};

inline void RuvoSaveArtifact(const QImage& image, const QString& name)
{
    image.save(QString(RUVO_TEST_ARTIFACT_DIR) + "/" + name + ".png");
}

inline bool RuvoAllBlack(const QImage& image)
{
    if (image.isNull())
        return false;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if ((image.pixel(x, y) & 0xFFFFFFu) != 0u)
                return false;
    return true;
}
