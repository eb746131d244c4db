#pragma once

#include "KxWorker.h"
#include "Ruvo2DArray.h"
#include "RuvoDomain.h"
#include "RuvoDomainSimulator.h"
#include "RuvoFaultInput.h"
#include "RuvoOutputSchedule.h"
#include "RuvoSimulatorTI.h"
#include "RuvoStepRegion.h"
#include "RuvoTimeSeries.h"

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// The CPU engine: one solver per domain, stepped as one OpenMP parallel
// region per time step, with a file-writer thread for the snapshot grids.
// The domain and source lists belong to the caller and are read in place.
class RuvoSimulatorCPU : public RuvoSimulatorTI
{
public:
    RuvoSimulatorCPU(std::vector<RuvoDomain>* domains, std::vector<RuvoFaultInput>* faults);
    ~RuvoSimulatorCPU() override;

    [[nodiscard]] int Initialize(RuvoProgressBarI* progress) override;
    void Step(unsigned step, unsigned* stride) override;
    void Finish() override;
    void SetRealTimeDisplay(RuvoRealTimeDisplayI* realTimeDisplay) override;

    // The solvers of the last Initialize, for tests and tools.
    const std::vector<RuvoDomainSimulator>& DomainSimulators() const { return domainSimulators; }

private:
    // Queues each snapshot on the writer thread, which writes it and hands it
    // to the live view. The writer also prepares the buffer that replaces
    // each one it takes, so that an output step finds its buffers ready
    // instead of allocating and clearing them while every thread waits.
    // A snapshot that cannot be written goes to `failed`, on the writer thread.
    class WriterSink : public RuvoSnapshotSink
    {
    public:
        WriterSink(KxWorker& writer_, RuvoRealTimeDisplayI* display_,
                   std::function<void(const std::string&)> failed_)
            : writer(writer_), display(display_), failed(std::move(failed_))
        {
        }
        void Save(RuvoSnapshot snapshot) override;
        std::vector<float> TakeBuffer(std::size_t cells) override;

    private:
        KxWorker& writer;
        RuvoRealTimeDisplayI* display;
        std::function<void(const std::string&)> failed;
        std::mutex mutex; // guards spares, filled on the writer thread
        std::vector<std::vector<float>> spares;
    };

    [[nodiscard]] int CheckRun() const;
    [[nodiscard]] int OpenSeries();
    [[nodiscard]] int LoadFriction();
    [[nodiscard]] int LoadDomains(RuvoProgressBarI* progress);
    // The stability limit of each loaded domain; every domain steps at the run's step.
    std::vector<RuvoStepLimit> StepLimits() const;
    [[nodiscard]] int LoadSources(RuvoProgressBarI* progress);
    [[nodiscard]] int LoadSourceGrid(const std::string& path, std::vector<Ruvo2DArray<float>>& into);

    std::vector<RuvoDomain>* domains;
    std::vector<RuvoFaultInput>* faults;
    KxWorker writer;
    std::unique_ptr<Ruvo2DArray<float>> friction;
    RuvoRealTimeDisplayI* display = nullptr;
    RuvoSourceGrids sources;
    RuvoTimeSeries series;
    std::unique_ptr<WriterSink> sink;
    RuvoOutputSchedule schedule;
    std::vector<RuvoDomainSimulator> domainSimulators;
};
