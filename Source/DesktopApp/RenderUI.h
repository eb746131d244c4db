#pragma once

#include "RuvoRenderError.h"
#include "RuvoRenderOptions.h"
#include "RuvoRendererI.h"
#include "RuvoViewTypes.h"

#include <QDockWidget>

#include <memory>
#include <string>

class QCloseEvent;
class QDoubleValidator;
class QIntValidator;
class QLabel;
class QLineEdit;
class QSlider;
class RuvoGradientWidget;

namespace Ui
{
class RenderUI;
}

// The "Render Options" dock: colour ramps, live display, display multipliers,
// projection and render mode, and a read-out of the camera and frame time.
// Its widgets are its only state; every edit leaves as a signal.
class RenderUI : public QDockWidget
{
    Q_OBJECT

public:
    explicit RenderUI(QWidget* parent = nullptr);
    ~RenderUI() override;

    void InitGUI(const RuvoRenderOptions* options, bool enabled);

signals:
    void displayModeChanged(RuvoRenderOptions::RuvoOutputTypes type);
    void displayChanged(bool on);
    void dockAction(bool visible);
    void etaMultiplierChanged(float multiplier);
    void bathyMultiplierChanged(float multiplier);
    void elevMultiplierChanged(float multiplier);
    void etaGradientMaxChanged(float max);
    void etaGradientMinChanged(float min);
    void etaGradientAdded(QColor color);
    void etaGradientChanged(int index, QColor color);
    void etaGradientRemoved();
    void bathyGradientMaxChanged(float max);
    void bathyGradientMinChanged(float min);
    void bathyGradientAdded(QColor color);
    void bathyGradientChanged(int index, QColor color);
    void bathyGradientRemoved();
    void orthoChanged(bool orthographic);
    void renderModeChanged(RuvoRenderMode mode);
    void wireframeChanged(bool wireframe);
    void cameraReseted();

public slots:
    void simulationInProgress(bool running);
    void setCamParams(RuvoCamera camera);
    void displayRenderError(RuvoRenderError code, std::string extraInfo);
    void setRenderTime(float ms);

protected slots:
    void SelectRenderFolder();
    void SetEtaMultipler(int value);
    void SetBathyMultipler(int value);
    void SetElevMultipler(int value);
    void ChangeEtaMultipler();
    void ChangeBathyMultipler();
    void ChangeElevMultipler();
    void GradientRadioState(bool on);
    void NormalRadioState(bool on);
    void DomainRadioState(bool on);
    void DisplayTypeEmitter(int index);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // One row of the multiplier group. The maximum last accepted stands in
    // for a field that holds no usable one (empty, below 1, not a number).
    struct MultiplierRow
    {
        QSlider* slider;
        QLabel* show;
        QLineEdit* maxField;
        float lastValidMax;
    };

    // The five signals of the dock that pass on the edits of one gradient
    // editor.
    struct GradientRelay
    {
        void (RenderUI::*max)(float);
        void (RenderUI::*min)(float);
        void (RenderUI::*added)(QColor);
        void (RenderUI::*changed)(int, QColor);
        void (RenderUI::*removed)();
    };

    void ConnectGradients();
    void RelayGradient(RuvoGradientWidget* editor, const GradientRelay& relay);
    void ConnectOptions();
    static float UpdateMultiplier(MultiplierRow& row);
    static void LoadMultiplier(MultiplierRow& row, float multiplier, float maxMultiplier);
    static void ShowMultiplierText(MultiplierRow& row, float multiplier);

    std::unique_ptr<Ui::RenderUI> ui;
    std::unique_ptr<QDoubleValidator> multiplierValidator;
    std::unique_ptr<QIntValidator> minuteValidator;
    MultiplierRow etaRow;
    MultiplierRow bathyRow;
    MultiplierRow elevRow;
};
