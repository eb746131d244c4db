/*
 * Replaces the real renderer behind RuvoRendererI so that window code can be tested without
 * drawing. Most overrides append one line of text to a RuvoFakeRendererLog; SetDisplayData also
 * keeps the grid, and the two render calls only count frames. A test sets the public fields to
 * choose the answers and reads the log afterwards. The renderer holds the log by reference and
 * writes to it even while being destroyed, so the log has to live longer.
 */
#pragma once

#include "RuvoHeader.h"
#include "RuvoRendererI.h"

#include <QOpenGLContext>
#include <QString>
#include <QStringList>

#include <memory>
#include <string>
#include <vector>

// What a fake renderer saw; it outlives the renderer, which the window deletes.
struct RuvoFakeRendererLog
{
    // One SetDisplayData call, with the grid itself and not a copy of it.
    struct Snapshot
    {
        int domain;
        RuvoRenderOptions::RuvoOutputTypes type;
        std::vector<float> data;
    };

    // In call order, as the method's name followed by its arguments, separated by spaces.
    QStringList calls;
    std::vector<Snapshot> snapshots;
    std::string folder;
    bool destroyed = false;
    // Meaningful only once destroyed is true, as it is false before that too.
    bool contextCurrentAtDestruction = false;
    int frames = 0;
    int interactiveFrames = 0;

    // Matches by prefix, so "SetEtaGradient" counts the Add, Remove, Change, Max and Min calls
    // together.
    int Count(const QString& prefix) const
    {
        int n = 0;
        for (const QString& call : calls)
            n += call.startsWith(prefix) ? 1 : 0;
        return n;
    }
};

// A renderer that records every call as text and answers with set values.
class RuvoFakeRenderer final : public RuvoRendererI
{
public:
    explicit RuvoFakeRenderer(RuvoFakeRendererLog& sink) : log(sink) { camera = RUVO_DEFAULT_CAMERA; }
    ~RuvoFakeRenderer() override
    {
        log.destroyed = true;
        // A renderer can release its GL objects only with a context current on the thread, so a
        // test can check that the window arranged this.
        log.contextCurrentAtDestruction = QOpenGLContext::currentContext() != nullptr;
    }

    // Set to false to make InitializeGL report failure.
    bool initializeResult = true;
    // The answer to both MouseMove and MouseWheel; true means that the camera changed.
    bool mouseResult = false;
    float frameMs = 12.5f;
    RuvoCamera camera;

    void Initialize(std::vector<RuvoDomain>*, bool openGL44) override
    {
        Record("Initialize " + QString::number(openGL44));
    }
    void DomainRemoved(int index) override { Record("DomainRemoved", index); }
    void DomainAdded(int index) override { Record("DomainAdded", index); }
    void DomainChanged(int index) override { Record("DomainChanged", index); }
    void ClearDomains() override { Record("ClearDomains"); }
    void SetDisplayData(int domain, std::vector<float> data, RuvoRenderOptions::RuvoOutputTypes type) override
    {
        Record("SetDisplayData", domain);
        // Moved on, so the buffer keeps the address it had when the caller handed it over.
        log.snapshots.push_back({domain, type, std::move(data)});
    }
    void ClearEtas() override { Record("ClearEtas"); }
    bool InitializeGL(const RuvoRenderOptions* options, const std::string& folder,
                      const RuvoCamera* initial) override
    {
        // Compares addresses, not contents: the text ends in 1 only if both arguments are the
        // default objects themselves, and equal copies give 0.
        Record(QString("InitializeGL defaults %1")
                   .arg(options == &RUVO_DEFAULT_RENDER_OPTIONS && initial == &RUVO_DEFAULT_CAMERA));
        log.folder = folder;
        return initializeResult;
    }
    void Resize(int width, int height) override
    {
        Record(QString("Resize %1 %2").arg(width).arg(height));
        // Keeps GetCamera in step with the view's size.
        camera.width = static_cast<float>(width);
        camera.height = static_cast<float>(height);
    }
    float Render() override
    {
        // Counted and not recorded, so repaints do not disturb comparisons of the call list.
        ++log.frames;
        return frameMs;
    }
    float RenderInteractive() override
    {
        ++log.interactiveFrames;
        return frameMs;
    }
    void SetDepthMultiplier(float m) override { Record("SetDepthMultiplier", m); }
    void SetSurfaceMultiplier(float m) override { Record("SetSurfaceMultiplier", m); }
    void SetEtaMultiplier(float m) override { Record("SetEtaMultiplier", m); }
    void SetMiddleButton(bool pressed) override { Record("SetMiddleButton", pressed); }
    void SetLeftButton(bool pressed) override { Record("SetLeftButton", pressed); }
    bool MouseMove(double x, double y) override
    {
        Record(QString("MouseMove %1 %2").arg(x).arg(y));
        return mouseResult;
    }
    bool MouseWheel(double steps) override
    {
        Record("MouseWheel", steps);
        return mouseResult;
    }
    void ResetCamera() override { Record("ResetCamera"); }
    void CascadeZoomIn() override { Record("CascadeZoomIn"); }
    void CascadeZoomOut() override { Record("CascadeZoomOut"); }
    void SetOrthogonal(bool on) override { Record("SetOrthogonal", on); }
    void SetWireframe(bool on) override { Record("SetWireframe", on); }
    void SetRenderMode(RuvoRenderMode mode) override { Record("SetRenderMode", static_cast<int>(mode)); }
    void SetEtaGradientAdd(const KxVector3& c) override { Record("SetEtaGradientAdd " + Text(c)); }
    void SetEtaGradientRemove() override { Record("SetEtaGradientRemove"); }
    void SetEtaGradientChange(int i, const KxVector3& c) override
    {
        Record(QString("SetEtaGradientChange %1 ").arg(i) + Text(c));
    }
    void SetEtaGradientMax(float v) override { Record("SetEtaGradientMax", v); }
    void SetEtaGradientMin(float v) override { Record("SetEtaGradientMin", v); }
    void SetBathyGradientAdd(const KxVector3& c) override { Record("SetBathyGradientAdd " + Text(c)); }
    void SetBathyGradientRemove() override { Record("SetBathyGradientRemove"); }
    void SetBathyGradientChange(int i, const KxVector3& c) override
    {
        Record(QString("SetBathyGradientChange %1 ").arg(i) + Text(c));
    }
    void SetBathyGradientMax(float v) override { Record("SetBathyGradientMax", v); }
    void SetBathyGradientMin(float v) override { Record("SetBathyGradientMin", v); }
    const RuvoCamera& GetCamera() const override { return camera; }

private:
    static QString Text(const KxVector3& c) { return QString("%1 %2 %3").arg(c.x).arg(c.y).arg(c.z); }
    void Record(const QString& call) { log.calls << call; }
    // Integers, floats and bools all convert to double here: true is written as "1", and a float
    // is cut to six significant digits, so 0.55f becomes "0.55".
    void Record(const QString& name, double value) { log.calls << name + " " + QString::number(value); }

    RuvoFakeRendererLog& log;
};
