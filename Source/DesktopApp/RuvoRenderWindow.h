#pragma once

#include "RuvoQtDisplayPipe.h"
#include "RuvoRenderOptions.h"
#include "RuvoRendererI.h"
#include "RuvoViewTypes.h"

#include <QColor>
#include <QMetaObject>
#include <QOpenGLDebugMessage>
#include <QOpenGLWidget>

#include <memory>
#include <vector>

class QOpenGLDebugLogger;

// The program's central OpenGL view. It owns the renderer and is the only
// caller of it: domain edits and render options come in through its slots,
// mouse and wheel input become camera calls, and snapshot grids of a run come
// in through its display pipe. Without a renderer, or without an OpenGL 4.4
// context, it only clears to black; every slot is still safe to call.
class RuvoRenderWindow : public QOpenGLWidget
{
    Q_OBJECT

public:
    explicit RuvoRenderWindow(QWidget* parent = nullptr);
    ~RuvoRenderWindow() override;

    void SetRenderer(std::unique_ptr<RuvoRendererI>&& renderer, bool openGL44);
    void ClearDomains();
    RuvoRealTimeDisplayI* GetDisplayPipe();

public slots:
    void DestroyRenderObjects();
    void DomainAdded(int index);
    void DomainRemoved(int index);
    void DomainChanged(int index);
    void ClearEtas();
    void SetDisplayMode(RuvoRenderOptions::RuvoOutputTypes type);
    void SetDisplayOn(bool on);
    void SetEtaGradientAdd(QColor color);
    void SetEtaGradientRemove();
    void SetEtaGradientChange(int index, QColor color);
    void SetEtaGradientMax(float max);
    void SetEtaGradientMin(float min);
    void SetBathyGradientAdd(QColor color);
    void SetBathyGradientRemove();
    void SetBathyGradientChange(int index, QColor color);
    void SetBathyGradientMax(float max);
    void SetBathyGradientMin(float min);
    void SetOrthogonal(bool orthographic);
    void SetWireframe(bool wireframe);
    void SetRenderMode(RuvoRenderMode mode);
    void ResetCamera();
    void CascadeZoomIn();
    void CascadeZoomOut();
    void SetDepthMultiplier(float multiplier);
    void SetSurfaceMultiplier(float multiplier);
    void SetEtaMultiplier(float multiplier);

signals:
    void CameraChanged(RuvoCamera camera);
    void LastFrameFPS(float ms);
    void RenderInitSuccess(bool success);

protected:
    void initializeGL() override;
    void resizeGL(int width, int height) override;
    void paintGL() override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private slots:
    void HandleOGLMessage(QOpenGLDebugMessage message);

private:
    friend class RuvoQtDisplayPipe;

    // GUI thread: a snapshot that came through the pipe.
    void ShowSnapshot(int domainIndex, std::vector<float> grid, RuvoRenderOptions::RuvoOutputTypes type);
    // The renderer when the view may draw and steer the camera with it.
    RuvoRendererI* DrawingRenderer() const;
    void EmitCamera();
    void ReleaseRenderer();

    std::unique_ptr<RuvoRendererI> renderer;
    RuvoQtDisplayPipe displayPipe;
    bool buttonHeld = false;
    bool renderEnabled = false;
    QOpenGLDebugLogger* debugLogger;
    RuvoRenderOptions::RuvoOutputTypes displayType;
    bool displayOn;
    QMetaObject::Connection contextTeardown;
};
