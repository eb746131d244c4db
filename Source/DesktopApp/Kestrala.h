#pragma once

#include "RuvoCudaI.h"
#include "RuvoMetaTypes.h"

#include <QDockWidget>
#include <QString>
#include <QStyledItemDelegate>

#include <memory>
#include <string>
#include <vector>

class QIntValidator;
class QLabel;
class QLineEdit;
class QTreeWidgetItem;
class RuvoFloatValidator;
class RuvoLastValidText;

namespace Ui
{
class Kestrala;
}

// The set-up dock: every setting of a run, the nested domains and the sources.
// It keeps no copy of the project: each edit leaves at once as a signal with
// the new value, and the window shows a whole project again with InitGUI. Row
// k of a table is element k of the window's list.
class Kestrala : public QDockWidget
{
    Q_OBJECT
public:
    class BathyDelegate;
    class FaultDelegate;

    explicit Kestrala(QWidget* parent = nullptr);
    ~Kestrala() override;

signals:
    void DomainAdded(RuvoDomain domain);
    void DomainBathyChanged(int index, QString newBathy);
    void DomainGaugeChanged(int index, QString newGauge);
    void DomainEquationChanged(int index, RuvoDomainEquationType equation);
    void DomainDepthChanged(int index, float depth);
    void DomainCoriolisChanged(int index, bool coriolis);
    void DomainRemoved(int index);
    void FaultAdded(RuvoFaultInput fault);
    void FaultEtaChanged(int index, QString newEta);
    void FaultFluxXChanged(int index, QString newFluxX);
    void FaultFluxYChanged(int index, QString newFluxY);
    void FaultTimeChanged(int index, float newTime);
    void FaultRemoved(int index);
    void SimulatorTypeChanged(RuvoSimulatorType simulator);
    void ThreadCountChanged(int threads);
    void SaveTypeChanged(RuvoSaveFileType saveType);
    void VariableDtChanged(bool varDt);
    void TimestepChanged(float dt);
    void StartTimeChanged(float start);
    void EndTimeChanged(float end);
    void FileOutIntervalChanged(float interval);
    void GaugeIntervalChanged(uint interval);
    void FrictionOmitDepthChanged(float depth);
    void FrictionTypeChanged(RuvoFrictionType type);
    void FrictionConstantChanged(float constant);
    void FrictionFileNameChanged(std::string fileName);
    void OutFluxChanged(bool on);
    void OutVeloChanged(bool on);
    void OutSquareFRChanged(bool on);
    void OutputFluxIntervalChanged(float interval);
    void OutputVeloIntervalChanged(float interval);
    void OutputSquareFRIntervalChanged(float interval);
    void WallDepthChanged(float depth);
    void VelocityLimitChanged(float limit);
    void FlowDepthChanged(float depth);
    void UsePeriodicInputChanged(bool on);
    void PeriodicInputFileChanged(std::string fileName);
    void EtaFromChanged(uint from);
    void EtaToChanged(uint to);
    void AxisChanged(RuvoPeriodAxis axis);
    void UseOnlyEtaChanged(bool onlyEta);
    void UseSedimentChanged(bool on);
    void SedimentFileChanged(std::string fileName);
    void dockAction(bool visible);

public slots:
    void InitGUI(RuvoSimulationOptions options, std::vector<RuvoFaultInput> faults,
                 std::vector<RuvoDomain> domains);
    void SetBathySuggestedDT(float dx, float dt, float maxD);
    void EnableEditing(bool enabled);
    void setCUDALabel(RuvoCudaError code, QString deviceName);

    // Started by the dock's own fields, buttons and tables.
    void SimulatorTypeEdited(int index);
    void ThreadCountEdited();
    void SaveTypeEdited(int index);
    void TimestepEdited();
    void StartTimeEdited();
    void EndTimeEdited();
    void FileOutIntervalEdited();
    void GaugeIntervalEdited();
    void FrictionOmitDepthEdited();
    void FrictionTypeEdited(bool fromFile);
    void FrictionConstantEdited();
    void OutputFluxIntervalEdited();
    void OutputVeloIntervalEdited();
    void OutputSquareFRIntervalEdited();
    void WallDepthEdited();
    void VelocityLimitEdited();
    void FlowDepthEdited();
    void EtaFromEdited();
    void EtaToEdited();
    void AxisEdited(int index);

    void checkThreads(int processorTypeNo);
    void UpdateMemoryOptions();
    void UpdateVideoOptions();
    void UpdateMemoryUsage();
    void UpdateEstimatedOutput();

    void AddBathy();
    void RemoveBathy();
    void BathyItemEdit(QTreeWidgetItem* item, int column);
    void BathyItemChanged(QTreeWidgetItem* item, int column);
    void AddFault();
    void RemoveFault();
    void FaultItemEdit(QTreeWidgetItem* item, int column);
    void FaultItemChanged(QTreeWidgetItem* item, int column);
    void LoadFrict();
    void LoadPeriodic();
    void LoadSediment();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void MakeValidators();
    void KeepLastValidTexts();
    void ConnectFields();
    void ConnectEnableRules();
    void ConnectTables();
    void SetUpTables();
    void LimitSizeToForm();

    void SendFloat(const QLineEdit& field, void (Kestrala::*signal)(float));
    template <typename T> void SendCount(const QLineEdit& field, void (Kestrala::*signal)(T));
    void ShowNumber(QLineEdit& field, const QString& text);
    void ShowOptions(const RuvoSimulationOptions& options);
    void ShowDomains(const std::vector<RuvoDomain>& domains);
    void ShowFaults(const std::vector<RuvoFaultInput>& faults);

    RuvoDomain AddBathyRow(const QString& bathyPath, const QString& gaugePath, bool coriolis, float depth,
                           RuvoDomainEquationType equation);
    void AppendBathyRow(const RuvoDomain& domain);
    RuvoFaultInput AddFaultRow(const QString& etaPath, const QString& fluxXText, const QString& fluxYText);
    QTreeWidgetItem* MakeFaultRow(const QString& etaPath, const QString& fluxXText, const QString& fluxYText);
    void UpdateBathyRowColors(int row);
    void RelabelBathys(int fromRow);
    void RelabelFaults(int fromRow);
    // The file chosen for a table cell: its name as the text, its path as the
    // tool tip, which is what the change handlers read.
    void PickCellFile(QTreeWidgetItem& item, int column, const QString& caption, const std::string& filter);
    QString PickFile(const QString& caption, const std::string& filter);
    // A run setting's file: its name on the label, its path as the tool tip.
    QString PickLabelFile(QLabel& label, const QString& caption, const std::string& filter);

    std::unique_ptr<Ui::Kestrala> ui;
    QIntValidator* countValidator = nullptr;  // the time series' first and last step
    QIntValidator* gaugeValidator = nullptr;  // a gauge interval of 0 would never store
    QIntValidator* threadValidator = nullptr; // 0 .. the machine's ideal thread count
    RuvoFloatValidator* floatValidator = nullptr;
    RuvoFloatValidator* dtValidator = nullptr;
    RuvoFloatValidator* startValidator = nullptr;
    RuvoFloatValidator* endValidator = nullptr;
    BathyDelegate* bathyDelegate = nullptr;
    FaultDelegate* faultDelegate = nullptr;
};

// The editors of the domain table's cells: the equation list, the depth as a
// number, the Coriolis switch as a tick box.
class Kestrala::BathyDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
};

// The editor of the source table's activation time.
class Kestrala::FaultDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
};
