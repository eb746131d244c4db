/*
 * Writes a small nested bathymetry project to disk and hands it out as engine inputs. The
 * constructor creates the grid, gauge and source files once and keeps their full paths; Domains()
 * and Faults() then build fresh objects from those paths on each call, so a caller may change what
 * it gets. The files live only as long as the object, so it must outlive whatever still reads
 * them.
 */
#pragma once

#include "RuvoDomain.h"
#include "RuvoFaultInput.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <vector>

// Three nested grids of a few nodes, outermost first, in a private folder
// that goes with the object; and two sources.
class KestralaTestProject
{
public:
    KestralaTestProject()
    {
        // Depths are positive below sea level.
        outer = Write("outer.grd", "DSAA\n4 3\n140 141.5\n35 36\n100 4000\n"
                                   "4000 3000 2000 1000\n3500 2500 1500 500\n3000 2000 1000 100\n");
        middle = Write("middle.grd", "DSAA\n4 4\n140.5 141\n35.25 35.75\n50 1500\n"
                                     "1500 1200 900 600\n1300 1000 700 400\n"
                                     "1100 800 500 200\n900 600 300 50\n");
        // The -10 node is the only land in the three grids, since depths are positive.
        inner = Write("inner.grd", "DSAA\n3 3\n140.7 140.8\n35.45 35.55\n-10 200\n"
                                   "200 150 100\n120 60 20\n50 0 -10\n");
        gauges = Write("gauges.dat", "G1 140.75 35.5\n");
        sourceEta = Write("source_eta.grd", "DSAA\n2 2\n140 141.5\n35 36\n0 1\n0 1\n0 1\n");
        sourceFlux = Write("source_flux.grd", "DSAA\n2 2\n140 141.5\n35 36\n0 0\n0 0\n0 0\n");
    }

    std::vector<RuvoDomain> Domains() const
    {
        std::vector<RuvoDomain> domains;
        domains.emplace_back(outer.toStdString());
        // Only the middle domain gets the gauge file, though the point 140.75, 35.5 lies inside
        // all three grids.
        domains.emplace_back(middle.toStdString(), gauges.toStdString());
        domains.emplace_back(inner.toStdString());
        domains[0].SetEquation(RuvoDomainEquationType::L_Spherical);
        domains[0].SetCoriolis(true);
        domains[0].SetDepthThreshold(120.5f);
        domains[1].SetEquation(RuvoDomainEquationType::NL_Spherical);
        domains[2].SetEquation(RuvoDomainEquationType::NL_Cartesian);
        return domains;
    }

    std::vector<RuvoFaultInput> Faults() const
    {
        RuvoFaultInput first;
        first.eta = sourceEta.toStdString();
        first.fluxX = sourceFlux.toStdString();
        // No such file is written; the path is relative while the others are absolute.
        first.fluxY = "relative/flux_y.grd";
        // More digits than a float holds, so a text form with too few digits gives back another
        // value.
        first.time = 0.123456789f;
        RuvoFaultInput second;
        second.eta = sourceEta.toStdString();
        second.time = 90.0f;
        return {first, second};
    }

    QString Path(const char* name) const { return folder.filePath(QString::fromLatin1(name)); }

    QString outer, middle, inner, gauges, sourceEta, sourceFlux;

private:
    QString Write(const char* name, const char* text) const
    {
        const QString path = Path(name);
        QFile file(path);
        // qFatal ends the process, so no test goes on with a missing file.
        if (!file.open(QIODevice::WriteOnly) || file.write(text) < 0)
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }

    QTemporaryDir folder;
};
