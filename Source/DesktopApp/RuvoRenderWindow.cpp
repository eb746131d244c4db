/*
 * Slots forward domain edits and render options to the renderer when there is one and request a
 * repaint, which Qt later turns into a paintGL call. Drawing, resizing and mouse input instead go
 * through DrawingRenderer, which yields null while rendering is disabled. SetRenderer hands the
 * renderer over, and initializeGL then initialises it in the new context or switches rendering
 * off. Snapshots arrive from the pipe through ShowSnapshot, which filters them by the current
 * display settings. The renderer is freed with the GL context current.
 */
#include "RuvoRenderWindow.h"

#include "RuvoHeader.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QOpenGLContext>
#include <QOpenGLDebugLogger>
#include <QOpenGLFunctions>
#include <QWheelEvent>

#include <iostream>

namespace
{
Q_LOGGING_CATEGORY(glMessages, "marevane.view.gl", QtWarningMsg)

KxVector3 ToVector(const QColor& color)
{
    // QColor gives each channel as a fraction from 0 to 1, so an RGB of 255, 0, 0 becomes 1, 0, 0.
    return KxVector3(static_cast<float>(color.redF()), static_cast<float>(color.greenF()),
                     static_cast<float>(color.blueF()));
}

// Driver notes on ordinary use (where a buffer was placed, a shader
// recompiled for new state) that say nothing wrong about our GL calls.
constexpr GLuint kBufferInfoMessage = 0x20072;
constexpr GLuint kRecompileMessage = 0x20092;

// How far one notch of a common mouse wheel turns.
constexpr double kWheelNotch = 120.0;
} // namespace

RuvoRenderWindow::RuvoRenderWindow(QWidget* parent)
    : QOpenGLWidget(parent), displayPipe(*this), debugLogger(new QOpenGLDebugLogger(this)),
      displayType(RUVO_DEFAULT_RENDER_OPTIONS.displayType), displayOn(RUVO_DEFAULT_RENDER_OPTIONS.displayOn)
{
    // CameraChanged carries a RuvoCamera, and a queued connection can copy that only when Qt knows
    // the type.
    RuvoUtility::RegisterViewMetaTypes();
    // Without tracking, Qt sends move events only while a button is held; with it the renderer
    // sees the pointer hover as well.
    setMouseTracking(true);
    connect(debugLogger, &QOpenGLDebugLogger::messageLogged, this, &RuvoRenderWindow::HandleOGLMessage);
}

// The context dies in the base destructor, after this object's members: the
// renderer frees its GL objects now, while the context is still there, and no
// signal of the dying context may reach this half-destroyed window.
RuvoRenderWindow::~RuvoRenderWindow()
{
    disconnect(contextTeardown);
    ReleaseRenderer();
}

void RuvoRenderWindow::ReleaseRenderer()
{
    makeCurrent();
    if (debugLogger->isLogging())
        debugLogger->stopLogging();
    // This leaves the pointer null, so the destructor can run the same release after
    // DestroyRenderObjects without freeing anything twice, and later slot calls find no renderer
    // and skip it.
    renderer.reset();
    doneCurrent();
}

void RuvoRenderWindow::SetRenderer(std::unique_ptr<RuvoRendererI>&& newRenderer, bool openGL44)
{
    // This is only a permission: initializeGL withdraws it when the renderer cannot be
    // initialised.
    renderEnabled = openGL44;
    // A renderer replaced after the context exists frees its GL objects in it.
    makeCurrent();
    renderer = std::move(newRenderer);
    doneCurrent();
}

void RuvoRenderWindow::ClearDomains()
{
    if (renderer)
        renderer->ClearDomains();
}

RuvoRealTimeDisplayI* RuvoRenderWindow::GetDisplayPipe()
{
    // The pipe is a member of the window, so the pointer is borrowed: callers must not delete it
    // or use it after the window is gone.
    return &displayPipe;
}

RuvoRendererI* RuvoRenderWindow::DrawingRenderer() const
{
    // Slots that change settings test the renderer pointer itself, so their edits still reach it
    // while drawing is off. Code that draws or moves the camera asks here instead.
    return renderEnabled ? renderer.get() : nullptr;
}

void RuvoRenderWindow::EmitCamera()
{
    // There is no null check here; callers must have made sure that a renderer exists.
    emit CameraChanged(renderer->GetCamera());
}

// Runs when the context goes away with the window still alive (the window is
// moved to another top-level window, or the application quits first).
void RuvoRenderWindow::DestroyRenderObjects()
{
    ReleaseRenderer();
}

void RuvoRenderWindow::DomainAdded(int index)
{
    if (renderer)
        renderer->DomainAdded(index);
    // A request rather than a paint: Qt merges repeated requests, so a burst of slot calls between
    // two paints costs one frame.
    update();
}

void RuvoRenderWindow::DomainRemoved(int index)
{
    if (renderer)
        renderer->DomainRemoved(index);
    update();
}

void RuvoRenderWindow::DomainChanged(int index)
{
    if (renderer)
        renderer->DomainChanged(index);
    update();
}

void RuvoRenderWindow::ClearEtas()
{
    // Grids still waiting in the pipe belong to the state being cleared. Without the new
    // generation, one of them could arrive after ClearEtas and be passed to the renderer again.
    displayPipe.AdvanceGeneration();
    if (renderer)
        renderer->ClearEtas();
    update();
}

void RuvoRenderWindow::SetDisplayMode(RuvoRenderOptions::RuvoOutputTypes type)
{
    // This asks for no repaint: the new type takes effect in ShowSnapshot, with the next grid that
    // matches it.
    displayType = type;
}

void RuvoRenderWindow::SetDisplayOn(bool on)
{
    // Snapshots that arrive while this is off are dropped, not kept, so switching it on brings
    // nothing to the renderer until another grid comes.
    displayOn = on;
}

void RuvoRenderWindow::SetEtaGradientAdd(QColor color)
{
    if (renderer)
        renderer->SetEtaGradientAdd(ToVector(color));
    update();
}

void RuvoRenderWindow::SetEtaGradientRemove()
{
    if (renderer)
        renderer->SetEtaGradientRemove();
    update();
}

void RuvoRenderWindow::SetEtaGradientChange(int index, QColor color)
{
    if (renderer)
        renderer->SetEtaGradientChange(index, ToVector(color));
    update();
}

void RuvoRenderWindow::SetEtaGradientMax(float max)
{
    if (renderer)
        renderer->SetEtaGradientMax(max);
    update();
}

void RuvoRenderWindow::SetEtaGradientMin(float min)
{
    if (renderer)
        renderer->SetEtaGradientMin(min);
    update();
}

void RuvoRenderWindow::SetBathyGradientAdd(QColor color)
{
    if (renderer)
        renderer->SetBathyGradientAdd(ToVector(color));
    update();
}

void RuvoRenderWindow::SetBathyGradientRemove()
{
    if (renderer)
        renderer->SetBathyGradientRemove();
    update();
}

void RuvoRenderWindow::SetBathyGradientChange(int index, QColor color)
{
    if (renderer)
        renderer->SetBathyGradientChange(index, ToVector(color));
    update();
}

void RuvoRenderWindow::SetBathyGradientMax(float max)
{
    if (renderer)
        renderer->SetBathyGradientMax(max);
    update();
}

void RuvoRenderWindow::SetBathyGradientMin(float min)
{
    if (renderer)
        renderer->SetBathyGradientMin(min);
    update();
}

void RuvoRenderWindow::SetOrthogonal(bool orthographic)
{
    if (renderer)
        renderer->SetOrthogonal(orthographic);
    update();
}

void RuvoRenderWindow::SetWireframe(bool wireframe)
{
    if (renderer)
        renderer->SetWireframe(wireframe);
    update();
}

void RuvoRenderWindow::SetRenderMode(RuvoRenderMode mode)
{
    if (renderer)
        renderer->SetRenderMode(mode);
    update();
}

void RuvoRenderWindow::ResetCamera()
{
    // The camera is announced only when there is a renderer to reset, because EmitCamera reads it
    // from there.
    if (renderer)
    {
        renderer->ResetCamera();
        EmitCamera();
    }
    update();
}

void RuvoRenderWindow::CascadeZoomIn()
{
    if (renderer)
        renderer->CascadeZoomIn();
    update();
}

void RuvoRenderWindow::CascadeZoomOut()
{
    if (renderer)
        renderer->CascadeZoomOut();
    update();
}

void RuvoRenderWindow::SetDepthMultiplier(float multiplier)
{
    if (renderer)
        renderer->SetDepthMultiplier(multiplier);
    update();
}

void RuvoRenderWindow::SetSurfaceMultiplier(float multiplier)
{
    if (renderer)
        renderer->SetSurfaceMultiplier(multiplier);
    update();
}

void RuvoRenderWindow::SetEtaMultiplier(float multiplier)
{
    if (renderer)
        renderer->SetEtaMultiplier(multiplier);
    update();
}

void RuvoRenderWindow::ShowSnapshot(int domainIndex, std::vector<float> grid,
                                    RuvoRenderOptions::RuvoOutputTypes type)
{
    // The test is made on arrival, so a grid queued before the user changed the type is judged by
    // the type chosen now. A rejected grid causes no repaint.
    if (!displayOn || type != displayType)
        return;
    if (renderer)
        renderer->SetDisplayData(domainIndex, std::move(grid), type);
    update();
}

void RuvoRenderWindow::initializeGL()
{
    const std::string folder = (QCoreApplication::applicationDirPath() + "/").toUtf8().toStdString();
    // The order matters: the renderer is called only when rendering is allowed and the pointer is
    // set.
    const bool ok = renderEnabled && renderer &&
                    renderer->InitializeGL(&RUVO_DEFAULT_RENDER_OPTIONS, folder, &RUVO_DEFAULT_CAMERA);
    if (ok)
    {
        // The logger needs a current context and fails where that offers no debug output; drawing
        // goes on without it. Synchronous logging reports a message from inside the GL call that
        // raised it, so a breakpoint in HandleOGLMessage has that call on its stack.
        if (debugLogger->initialize())
            debugLogger->startLogging(QOpenGLDebugLogger::SynchronousLogging);
        else
            std::cout << "Unable to Start OGL Debug Logger\n";
        std::cout << "Renderer Init Successfull\n" << std::flush;
    }
    else
    {
        std::cout << "Unable to Init Renderer.\n" << std::flush;
        // The clear colour is context state, so setting it once is enough for every later glClear
        // in paintGL.
        context()->functions()->glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        renderEnabled = false;
    }
    // Qt calls initializeGL again when the widget gets another context. Dropping the old
    // connection first leaves only the current context able to trigger the teardown.
    disconnect(contextTeardown);
    contextTeardown = connect(context(), &QOpenGLContext::aboutToBeDestroyed, this,
                              &RuvoRenderWindow::DestroyRenderObjects);
}

void RuvoRenderWindow::resizeGL(int width, int height)
{
    RuvoRendererI* drawing = DrawingRenderer();
    if (drawing == nullptr)
    {
        // The base version keeps the widget's default handling when no renderer takes the new
        // size.
        QOpenGLWidget::resizeGL(width, height);
        return;
    }
    drawing->Resize(width, height);
    EmitCamera();
}

void RuvoRenderWindow::paintGL()
{
    RuvoRendererI* drawing = DrawingRenderer();
    if (drawing == nullptr)
    {
        context()->functions()->glClear(GL_COLOR_BUFFER_BIT);
        return;
    }
    // Any held button selects the interactive path, not just the two that are passed on to the
    // renderer.
    const float ms = buttonHeld ? drawing->RenderInteractive() : drawing->Render();
    // The render call's return value is sent on as it is, with no conversion to a rate.
    emit LastFrameFPS(ms);
}

void RuvoRenderWindow::mousePressEvent(QMouseEvent* event)
{
    if (RuvoRendererI* drawing = DrawingRenderer())
    {
        if (event->button() == Qt::LeftButton)
            drawing->SetLeftButton(true);
        else if (event->button() == Qt::MiddleButton)
            drawing->SetMiddleButton(true);
    }
    buttonHeld = true;
}

void RuvoRenderWindow::mouseReleaseEvent(QMouseEvent* event)
{
    if (RuvoRendererI* drawing = DrawingRenderer())
    {
        if (event->button() == Qt::LeftButton)
            drawing->SetLeftButton(false);
        else if (event->button() == Qt::MiddleButton)
            drawing->SetMiddleButton(false);
    }
    setFocus(Qt::MouseFocusReason);
    buttonHeld = false;
    // With buttonHeld now false, this paint goes through Render and replaces the last interactive
    // frame.
    update();
}

void RuvoRenderWindow::mouseMoveEvent(QMouseEvent* event)
{
    RuvoRendererI* drawing = DrawingRenderer();
    if (drawing == nullptr)
        return;
    const QPoint at = event->pos();
    // With tracking on, moves arrive all the time; a repaint and a camera signal follow only when
    // the renderer returns true.
    if (drawing->MouseMove(static_cast<double>(at.x()), static_cast<double>(at.y())))
    {
        update();
        EmitCamera();
    }
}

void RuvoRenderWindow::wheelEvent(QWheelEvent* event)
{
    const int delta = event->angleDelta().y();
    if (delta == 0) // a horizontal wheel
        return;
    RuvoRendererI* drawing = DrawingRenderer();
    if (drawing == nullptr)
        return;
    // A delta of 120 gives 1.0, a fine wheel's 30 gives 0.25, and the opposite direction gives
    // negative values.
    if (drawing->MouseWheel(delta / kWheelNotch))
    {
        update();
        EmitCamera();
    }
}

void RuvoRenderWindow::HandleOGLMessage(QOpenGLDebugMessage message)
{
    if (message.type() == QOpenGLDebugMessage::OtherType || message.id() == kBufferInfoMessage ||
        message.id() == kRecompileMessage)
        return;
    // The category starts at warning level, so these debug lines stay hidden until a Qt logging
    // rule enables them.
    qCDebug(glMessages) << message;
}
