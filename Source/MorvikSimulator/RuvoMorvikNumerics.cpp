/*
 * Advances the shallow-water state of one domain, Cartesian or spherical, on a staggered grid. The
 * mass update turns current fluxes into next levels and total depths and radiates the outer edges;
 * the momentum update averages face depths from them and computes the next fluxes, so mass must
 * come first. A step ends when the next time level is copied over the current one. In the column
 * loops a kernel takes the leading rows and scalar code finishes the rest. AdvanceDomain fuses
 * these phases column by column, keeping by chunk order what the plain phases keep by barriers.
 */
#include "RuvoMorvikNumerics.h"

#include "RuvoMorvikColumnKernels.h"
#include "RuvoMorvikTeam.h"

#include "RuvoPhysics.h"
#include "RuvoStepStability.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

namespace RuvoMorvik
{
namespace
{
using D = RuvoMorvikDomain;
// Eta, totalDepth, fluxM and fluxN are pairs of grids indexed by these two time levels. The
// momentum update reads fluxes at kCur and levels at kNext.
constexpr int kCur = D::kCur;
constexpr int kNext = D::kNext;

const double kEps = static_cast<double>(RuvoPhysics::kWetEpsilon);
const double kG = static_cast<double>(RuvoPhysics::kGravity);
constexpr float kEpsF = RuvoPhysics::kWetEpsilon;

// The flow depth at a face from the two cells beside it; false when the face
// is dry on both sides in the sense of the scheme.
inline bool FaceFlowDepth(float T0, float T1, float h0, float h1, float e0, float e1, double& depth)
{
    // Still depth counts downwards, so one cell's still depth plus the other's level is the water
    // standing over the first cell's bed. With h0 = -1 (ground 1 above datum) and e1 = 1.5 it is
    // 0.5, and water can enter the dry cell; with e1 = 0.5 it is -0.5 and the face stays closed.
    const double h0e1 = static_cast<double>(h0) + e1;
    const double h1e0 = static_cast<double>(h1) + e0;
    // Taking the case of two wet cells first leaves exactly one wet cell in the two cases below.
    if (T0 > 0.0f && T1 > 0.0f)
    {
        depth = (static_cast<double>(T1) + T0) * 0.5;
        return true;
    }
    if (h0e1 > 0.0 && T1 > 0.0f)
    {
        depth = h0e1;
        return true;
    }
    if (h1e0 > 0.0 && T0 > 0.0f)
    {
        depth = h0e1 > 0.0 ? h0e1 : h1e0;
        return true;
    }
    return false;
}

// Manning friction factor of the semi-implicit step.
inline double FrictionFactor(double along, double across, float n, double dtTimesHalfG, double depthFloor,
                             double depth)
{
    const double nn = static_cast<double>(n) * n;
    // The callers use the factor F twice, as (1 - F) on the old flux and 1 / (1 + F) on the
    // result. With n = 0.025, a flux of 2, dtTimesHalfG = 4.905 and depth 1, F is 2 * 0.000625 *
    // 4.905 = 0.0061, which damps the flux to about 0.988 of itself. The depth floor keeps the
    // power below from vanishing over very thin water.
    const double stress = std::sqrt(across * across + along * along) * nn * dtTimesHalfG;
    // Water at rest (or no friction) needs no power: the factor is exactly 0.
    if (stress == 0.0)
    {
        return 0.0;
    }
    return stress / std::pow(std::max(depthFloor, depth), kFrictionExponent);
}

// With linear at 0 the still depth does not matter and advection applies at any depth; otherwise
// it is limited to cells whose still depth is below linearDepth in magnitude. The second condition
// also protects the callers, which divide by this face depth.
inline bool UsesAdvection(const D& d, float h0, float faceDepth)
{
    const bool shallowEnough = std::fabs(h0) < static_cast<float>(d.linearDepth) || d.linear == 0;
    return shallowEnough && static_cast<double>(faceDepth) >= kEps;
}

// Averages the four fluxes of the other axis that surround a face, since the two components sit on
// different faces. The first operand is widened so that the whole sum runs in double.
inline double Mean4(float a, float b, float c, float e)
{
    return (static_cast<double>(a) + b + c + e) * 0.25;
}

inline double Clamp(double v, double limit)
{
    return std::min(std::max(v, -limit), limit);
}

// x discharge through the face between [i][j] and [i+1][j].
template <bool kSpherical> void XFlux(D& d, const StepParams& p, int i, int j)
{
    // Levels and depths come from the next time level but neighbouring fluxes from the current
    // one, so the result does not depend on the order in which cells, columns or the two flux
    // components are computed. The stencil reaches from i - 1 to i + 2 and from j - 2 to j + 2,
    // and FluxColumn calls this up to i = nx and j = ny.
    const RuvoMorvikGrid& Tn = d.totalDepth[kNext];
    const RuvoMorvikGrid& h = d.depth;
    const RuvoMorvikGrid& en = d.eta[kNext];
    const RuvoMorvikGrid& Mc = d.fluxM[kCur];
    const RuvoMorvikGrid& Nc = d.fluxN[kCur];
    const RuvoMorvikGrid& DM = d.faceDepthM;
    float& out = d.fluxM[kNext][i][j];

    const float T0 = Tn[i][j];
    const float T1 = Tn[i + 1][j];
    const float e0 = en[i][j];
    const float e1 = en[i + 1][j];
    double depth = 0.0;
    if (!FaceFlowDepth(T0, T1, h[i][j], h[i + 1][j], e0, e1, depth))
    {
        out = 0.0f;
        return;
    }
    const double s = p.stepScale;
    const double dt = p.dt;
    const double M = Mc[i][j];
    const double Nbar = Mean4(Nc[i + 1][j], Nc[i][j], Nc[i][j - 1], Nc[i + 1][j - 1]);
    double F;
    if constexpr (kSpherical)
    {
        F = FrictionFactor(M, Nbar, d.friction[i][j], s * 0.5 * dt * kG, kEps, depth);
        if (depth < p.flowDepthLimit)
        {
            out = 0.0f;
            return;
        }
    }
    else
    {
        F = FrictionFactor(M, Nbar, d.friction[i][j], s * 0.5 * dt * kG, 0.01, depth);
        if (depth <= kEps)
        {
            out = 0.0f;
            return;
        }
    }
    double A;
    if constexpr (kSpherical)
    {
        // Water runs from the higher level to the lower one. gDtOverDx already contains gravity,
        // whereas the Cartesian form multiplies by kG itself: levels 0.3 and 0.2, g = 9.81,
        // dtOverDx = 0.1, scale 1 and depth 2 add 0.1 * 9.81 * 0.1 * 2 = 0.196 to the flux.
        A = (1.0 - F) * M - (static_cast<double>(e1) - e0) * s * depth * d.gDtOverDx[i][j];
    }
    else
    {
        A = (1.0 - F) * M - (static_cast<double>(e1) - e0) * kG * s * p.dtOverDx * depth;
    }

    // The spherical form leaves advection out near the rim: with nx = 100 it applies in columns 3
    // to 97. The Cartesian form has no such band.
    const bool band = !kSpherical || (2 < i && i < d.nx - 2 && 2 < j && j < d.ny - 2);
    if (band && UsesAdvection(d, h[i][j], DM[i][j]))
    {
        const double f = kSpherical ? s * d.dtOverDx[i][j] : static_cast<double>(p.dtOverDx) * s;
        const double dm = DM[i][j];
        // Along x, upwind.
        double a;
        if (M > 0.0)
        {
            // Where the upwind face or a cell beside it is dry there is no upwind term to
            // subtract, and dividing by its depth must be avoided, so the local term stands alone.
            // When wet, M = 2 over depth 4 and an upwind flux of 1 over depth 2 give a = 1 - 0.5 =
            // 0.5.
            if (DM[i - 1][j] < kEpsF || Tn[i - 1][j] < kEpsF || T0 < kEpsF)
            {
                a = M * M / dm;
            }
            else
            {
                const double Mw = Mc[i - 1][j];
                a = M * M / dm - Mw * Mw / DM[i - 1][j];
            }
        }
        else
        {
            if (DM[i + 1][j] < kEpsF || Tn[i + 2][j] < kEpsF || T1 < kEpsF)
            {
                a = -M * M / dm;
            }
            else
            {
                const double Me = Mc[i + 1][j];
                a = Me * Me / DM[i + 1][j] - M * M / dm;
            }
        }
        A -= a * f;
        // Across, upwind on the mean y discharge.
        const double cj = kSpherical ? static_cast<double>(d.latCos[static_cast<std::size_t>(j)]) : 1.0;
        // Row widths shrink with the cosine of latitude, so each row's M is weighted by its own
        // latCos before rows j - 1, j and j + 1 are differenced. In the Cartesian form the weights
        // are 1.
        const double Mrow = M * cj;
        // Four wet cells are required on the upwind side. If one is dry, neither branch is taken
        // and the crosswise term is left out entirely, unlike the term along x, which keeps its
        // local part.
        if (Nbar > 0.0 && Tn[i][j - 2] >= kEpsF && Tn[i][j - 1] >= kEpsF && Tn[i + 1][j - 1] >= kEpsF &&
            Tn[i + 1][j - 2] >= kEpsF)
        {
            const double Nu = Mean4(Nc[i + 1][j - 1], Nc[i][j - 1], Nc[i][j - 2], Nc[i + 1][j - 2]);
            if (DM[i][j - 1] < kEpsF)
            {
                A -= (Mrow * Nbar / dm) * f;
            }
            else
            {
                const double cs =
                    kSpherical ? static_cast<double>(d.latCos[static_cast<std::size_t>(j - 1)]) : 1.0;
                A -= (Mrow * Nbar / dm - Nu * (Mc[i][j - 1] * cs) / DM[i][j - 1]) * f;
            }
        }
        else if (Nbar <= 0.0 && Tn[i][j + 1] >= kEpsF && Tn[i][j + 2] >= kEpsF && Tn[i + 1][j + 1] >= kEpsF &&
                 Tn[i + 1][j + 2] >= kEpsF)
        {
            const double Nd = Mean4(Nc[i][j + 1], Nc[i + 1][j + 1], Nc[i][j], Nc[i + 1][j]);
            if (DM[i][j + 1] < kEpsF)
            {
                A -= (-Mrow * f * Nbar) / dm;
            }
            else
            {
                const double cn =
                    kSpherical ? static_cast<double>(d.latCos[static_cast<std::size_t>(j + 1)]) : 1.0;
                A -= (Nd * (Mc[i][j + 1] * cn) / DM[i][j + 1] - Mrow * Nbar / dm) * f;
            }
        }
    }
    if constexpr (kSpherical)
    {
        if (d.coriolis == 1)
        {
            // Rotation with f = 2 Omega sin(phi): coriolisM holds a quarter of f dt.
            A += s * 4.0 * d.coriolisM[static_cast<std::size_t>(j)] * Nbar;
        }
    }
    // F is never negative, so the divisor is at least 1.
    double R = A / (1.0 + F);
    // Cutting tiny fluxes to an exact 0 lets quiet water come to rest, and lets Balanced recognise
    // it by comparing fluxes for equality.
    if (std::fabs(R) < 0.0001)
    {
        R = 0.0;
    }
    if constexpr (kSpherical)
    {
        // Replaces the averaged depth that the face depth phase left in depthM by the depth this
        // flux was computed with; FluxExtremes divides by it to get the velocity. Neighbouring
        // cells read faceDepthM, which stays untouched.
        d.depthM[i][j] = static_cast<float>(depth);
        // The limit is a speed times a depth: a velocityLimit of 20 over 0.5 of water bounds the
        // flux to 10 either way.
        out = static_cast<float>(Clamp(R, p.velocityLimit * depth));
    }
    else
    {
        out = static_cast<float>(Clamp(R, 30.0 * depth));
    }
}

// y discharge through the face between [i][j] and [i][j+1].
template <bool kSpherical> void YFlux(D& d, const StepParams& p, int i, int j)
{
    // The counterpart of XFlux with the axes exchanged. It uses nothing that XFlux writes.
    const RuvoMorvikGrid& Tn = d.totalDepth[kNext];
    const RuvoMorvikGrid& h = d.depth;
    const RuvoMorvikGrid& en = d.eta[kNext];
    const RuvoMorvikGrid& Mc = d.fluxM[kCur];
    const RuvoMorvikGrid& Nc = d.fluxN[kCur];
    const RuvoMorvikGrid& DN = d.faceDepthN;
    float& out = d.fluxN[kNext][i][j];

    const float T0 = Tn[i][j];
    const float T1 = Tn[i][j + 1];
    const float e0 = en[i][j];
    const float e1 = en[i][j + 1];
    double depth = 0.0;
    if (!FaceFlowDepth(T0, T1, h[i][j], h[i][j + 1], e0, e1, depth))
    {
        out = 0.0f;
        return;
    }
    const double s = p.stepScale;
    const double dt = p.dt;
    const double N = Nc[i][j];
    const double Mbar = Mean4(Mc[i][j], Mc[i][j + 1], Mc[i - 1][j], Mc[i - 1][j + 1]);
    const double F = kSpherical ? FrictionFactor(N, Mbar, d.friction[i][j], s * 0.5 * dt * kG, kEps, depth)
                                : FrictionFactor(N, Mbar, d.friction[i][j], s * 0.5 * dt * kG, 0.01, depth);
    if (depth < p.flowDepthLimit)
    {
        out = 0.0f;
        return;
    }
    double A;
    if constexpr (kSpherical)
    {
        A = (1.0 - F) * N - (static_cast<double>(e1) - e0) * s * depth * d.gDtOverDy[i][j];
    }
    else
    {
        A = (1.0 - F) * N - (static_cast<double>(e1) - e0) * kG * s * p.dtOverDx * depth;
    }

    const bool band = !kSpherical || (2 < i && i < d.nx - 2 && 2 < j && j < d.ny - 2);
    if (band && UsesAdvection(d, h[i][j], DN[i][j]))
    {
        const double f = kSpherical ? s * d.dtOverDx[i][j] : static_cast<double>(p.dtOverDx) * s;
        const double dn = DN[i][j];
        const auto rowCos = [&d](int row)
        { return kSpherical ? static_cast<double>(d.latCos[static_cast<std::size_t>(row)]) : 1.0; };
        // Along y, upwind; the spherical form weights each N^2 term by its row.
        double a;
        if (N > 0.0)
        {
            if (DN[i][j - 1] < kEpsF || Tn[i][j - 1] < kEpsF || T0 < kEpsF)
            {
                a = rowCos(j) * N * N / dn;
            }
            else
            {
                const double Ns = Nc[i][j - 1];
                a = rowCos(j) * N * N / dn - rowCos(j - 1) * Ns * Ns / DN[i][j - 1];
            }
        }
        else
        {
            if (DN[i][j + 1] < kEpsF || Tn[i][j + 2] < kEpsF || T1 < kEpsF)
            {
                a = -(rowCos(j) * N * N) / dn;
            }
            else
            {
                const double Nn = Nc[i][j + 1];
                a = rowCos(j + 1) * Nn * Nn / DN[i][j + 1] - rowCos(j) * N * N / dn;
            }
        }
        A -= a * f;
        // Across, upwind on the mean x discharge.
        if (Mbar > 0.0 && Tn[i - 2][j] >= kEpsF && Tn[i - 2][j + 1] >= kEpsF && Tn[i - 1][j] >= kEpsF &&
            Tn[i - 1][j + 1] >= kEpsF)
        {
            // Both faces of this crosswise difference lie in row j, so no cosine weights enter
            // here, unlike in XFlux.
            const double Mu = Mean4(Mc[i - 1][j + 1], Mc[i - 1][j], Mc[i - 2][j], Mc[i - 2][j + 1]);
            if (DN[i - 1][j] < kEpsF)
            {
                A -= (N * Mbar / dn) * f;
            }
            else
            {
                A -= (N * Mbar / dn - Mu * Nc[i - 1][j] / DN[i - 1][j]) * f;
            }
        }
        else if (Mbar <= 0.0 && Tn[i + 1][j] >= kEpsF && Tn[i + 2][j] >= kEpsF && Tn[i + 1][j + 1] >= kEpsF &&
                 Tn[i + 2][j + 1] >= kEpsF)
        {
            const double Md = Mean4(Mc[i + 1][j], Mc[i + 1][j + 1], Mc[i][j], Mc[i][j + 1]);
            if (DN[i + 1][j] >= kEpsF)
            {
                A -= (Md * Nc[i + 1][j] / DN[i + 1][j] - N * Mbar / dn) * f;
            }
            else
            {
                A -= (-N * f * Mbar) / dn;
            }
        }
    }
    if constexpr (kSpherical)
    {
        // The sign is opposite to that in XFlux: rotation turns one component into the other.
        if (d.coriolis == 1)
        {
            // Rotation with f = 2 Omega sin(phi): coriolisN holds a quarter of f dt.
            A -= s * 4.0 * d.coriolisN[static_cast<std::size_t>(j)] * Mbar;
        }
    }
    double R = A / (1.0 + F);
    if (std::fabs(R) < (kSpherical ? 0.0001 : 0.001))
    {
        R = 0.0;
    }
    d.depthN[i][j] = static_cast<float>(depth);
    out = static_cast<float>(Clamp(R, p.velocityLimit * depth));
}

// The extremes and the Rouse number of cell [i][j] after both its fluxes.
template <bool spherical> inline void FluxExtremes(D& d, int i, int j, const StepParams& p)
{
    // Expects both fluxes of the cell to be final. A dry face can make u or v infinite or not a
    // number, which is why the face depths are tested before most of the uses below.
    const float M = d.fluxM[kNext][i][j];
    const float N = d.fluxN[kNext][i][j];
    const float DM = d.depthM[i][j];
    const float DN = d.depthN[i][j];
    const float T = d.totalDepth[kNext][i][j];
    const float L = p.flowDepthLimit;
    const float tMinutes = static_cast<float>(p.timeSeconds / 60.0);
    const float u = M / DM;
    const float v = N / DN;
    const float speed2 = v * v + u * u;
    const float meanDepth = (DM + DN) * 0.5f;
    const bool deepFaces = !spherical || (DN > 0.05f && DM > 0.05f);

    if (!spherical)
    {
        d.flowDepthMax[i][j] = std::max(d.flowDepthMax[i][j], meanDepth);
    }
    if (L < DN && L < DM && deepFaces)
    {
        const float speed = std::sqrt(speed2);
        // Depth and time are stored together with the speed, so the three fields describe the same
        // moment. The comparison is strict, so a later equal speed leaves them alone.
        if (speed > d.curMax[i][j])
        {
            d.curMax[i][j] = speed;
            d.curMaxDepth[i][j] = meanDepth;
            d.curMaxTime[i][j] = tMinutes;
        }
    }
    if (p.sedimentAnalysisOn && DN > 0.001f && DM > 0.001f && speed2 > 0.001f)
    {
        // Unlike the maxima around it, this field is overwritten at every call. The added 0.001
        // bounds the quotient for slow water, and the fixed 200 marks cells where the analysis is
        // off, the faces are too shallow or the flow is too slow.
        d.rouse[i][j] = d.sediment[i][j] / (std::sqrt(speed2) + 0.001f);
    }
    else
    {
        d.rouse[i][j] = 200.0f;
    }
    // Holds the bearing of the latest flux whose N passes the threshold; it is not tied to the
    // moment at which curMax was reached.
    if (std::fabs(N) > (spherical ? 1e-5f : 0.001f))
    {
        const double a = FlowBearing(M, N);
        d.curMaxAngle[i][j] = static_cast<float>(a);
    }
    const bool froudeCell = !spherical || (T > 0.05f && DN > 0.05f && DM > 0.05f);
    if (froudeCell)
    {
        // The Cartesian form comes here without a depth test. A quotient of 0 / 0 compares false
        // and changes nothing, and a very large one is capped at 99999 when stored.
        const float fr2 = spherical ? speed2 / (9.8f * T) : speed2 / ((DN + DM) * 9.8f * 0.5f);
        if (fr2 > d.froude2Max[i][j])
        {
            d.froude2Max[i][j] = std::min(fr2, 99999.0f);
            d.curAtFroude2Max[i][j] = std::min(std::sqrt(speed2), 99999.0f);
            d.depthAtFroude2Max[i][j] = meanDepth;
            d.timeAtFroude2Max[i][j] = tMinutes;
        }
    }
    const bool wetFaces = std::fabs(DM) > 0.01f && std::fabs(DN) > 0.01f;
    if (wetFaces)
    {
        const double fr =
            std::sqrt(static_cast<double>(speed2) / ((static_cast<double>(DN) + DM) * 9.8 * 0.5));
        const bool positiveDepth = spherical ? std::fabs(meanDepth) > 0.001f : meanDepth > 0.0f;
        if (fr > d.froudeMax[i][j] && speed2 > 0.0f && positiveDepth)
        {
            d.froudeMax[i][j] = static_cast<float>(fr);
        }
        d.dragMax[i][j] = std::max(d.dragMax[i][j], speed2 * (DN + DM) * 0.5f);
    }
    if (L < DM)
    {
        d.froude2U[i][j] = std::max(d.froude2U[i][j], u * u / ((DM + DN) * 9.8f * 0.5f));
    }
    if (L < DN)
    {
        d.froude2V[i][j] = std::max(d.froude2V[i][j], v * v / ((DN + DM) * 9.8f * 0.5f));
    }
    d.nMax[i][j] = std::max(d.nMax[i][j], N);
    d.mMax[i][j] = std::max(d.mMax[i][j], M);
    d.disFluxMax[i][j] = std::max(d.disFluxMax[i][j], std::sqrt(N * N + M * M));
    if (N != 0.0f)
    {
        // The bearing's quadrant bounds it: a quadrant that cannot beat the
        // largest angle needs no arc tangent.
        const float ceiling = M >= 0.0f ? (N > 0.0f ? 90.0f : 180.0f) : (N < 0.0f ? 270.0f : 360.0f);
        float& largest = d.disFluxAngle[i][j];
        // With a stored angle of 200, a flux of M = 1 and N = -1 has a bearing of 135 and a
        // ceiling of 180, so the arc tangent is skipped.
        if (ceiling > largest)
        {
            largest = std::max(largest, static_cast<float>(FlowBearing(M, N)));
        }
    }
    if (wetFaces)
    {
        // This is the length of the vector with components N * N / DN and M * M / DM. With N = DN
        // = 3 and M = DM = 4 the components are 3 and 4 and the result is 5.
        const float m = std::sqrt(std::pow(N, 4.0f) / (DN * DN) + std::pow(M, 4.0f) / (DM * DM));
        d.momentumFluxMax[i][j] = std::max(d.momentumFluxMax[i][j], m);
    }
}

// Gathers what the flux kernels need. The values must match those that XFlux and YFlux work out
// for themselves, such as the friction floor of kEps or 0.01, or the rows of one column would
// follow different formulas depending on where the kernel stops.
RuvoMorvikLanes::FluxConstants ConstantsOf(const D& d, const StepParams& p, bool spherical)
{
    RuvoMorvikLanes::FluxConstants k;
    k.s = p.stepScale;
    k.dtTimesHalfG = k.s * 0.5 * static_cast<double>(p.dt) * kG;
    k.frictionFloor = spherical ? kEps : 0.01;
    k.cartesianRatio = p.dtOverDx;
    k.flowDepthLimit = p.flowDepthLimit;
    k.velocityLimit = p.velocityLimit;
    k.wallDepthLimit = p.wallDepthLimit;
    k.linearDepth = static_cast<float>(d.linearDepth);
    k.linear = d.linear != 0;
    k.coriolis = d.coriolis == 1;
    k.nx = d.nx;
    k.ny = d.ny;
    return k;
}

// The kernels chosen for one coordinate form. Each returns the first row it did not treat, and the
// scalar loop of the calling column function carries on from there, so a kernel has to do
// everything that the loop body does for its rows.
template <bool kSpherical> struct ColumnKernels
{
    FluxColumnFn flux;
    MassColumnFn mass;
    FaceColumnFn face;
    WallColumnFn walls;
};

// The explicit initialisation is needed because activePath is set during static initialisation,
// when the compiler's own processor detection may not have run yet. The widest path needs four
// AVX-512 subsets, and a processor with only some of them is refused.
bool Supports(KernelPath path)
{
    __builtin_cpu_init();
    switch (path)
    {
    case KernelPath::Avx512:
        return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") &&
               __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512dq");
    case KernelPath::Avx2:
        return __builtin_cpu_supports("avx2");
    case KernelPath::Baseline:
        return true;
    }
    return false;
}

KernelPath WidestPath()
{
    for (KernelPath path : {KernelPath::Avx512, KernelPath::Avx2})
    {
        if (Supports(path))
        {
            return path;
        }
    }
    return KernelPath::Baseline;
}

// Starts as the widest path the processor supports, and UseKernelPath can change it. Kernels reads
// it once per column function call, so a change during a step takes effect at the next such call.
// A relaxed load is enough because the value only selects among fixed tables and announces no
// other data.
std::atomic<KernelPath> activePath{WidestPath()};

template <bool kSpherical> ColumnKernels<kSpherical> Kernels()
{
    const ColumnKernelSet* set = &kBaselineColumnKernels;
    switch (activePath.load(std::memory_order_relaxed))
    {
    case KernelPath::Avx512:
        set = &kAvx512ColumnKernels;
        break;
    case KernelPath::Avx2:
        set = &kAvx2ColumnKernels;
        break;
    case KernelPath::Baseline:
        break;
    }
    // The template flag serves as an array index: 0 is the Cartesian kernel and 1 the spherical
    // one. The wall kernel has no second form.
    return {set->flux[kSpherical], set->mass[kSpherical], set->face[kSpherical], set->walls};
}

// Phase 1 on column i: face depths, walls and the step report (the largest
// of `report` and the column's).
template <bool kSpherical> float FaceDepthColumn(D& d, const StepParams& p, int i, float report)
{
    // Needs the next total depths of columns i and i + 1 to be final, edge rows included. Columns
    // 2 to nx - 1 get fresh averages; columns 1 and nx only pass on what depthM and depthN hold.
    const int nx = d.nx;
    const int ny = d.ny;
    const float* h = d.depth[i];
    const float* DM = d.depthM[i];
    const float* DN = d.depthN[i];
    float* FM = d.faceDepthM[i];
    float* FN = d.faceDepthN[i];
    const bool inner = 1 < i && i < nx;
    const ColumnKernels<kSpherical> kernels = Kernels<kSpherical>();
    if (inner)
    {
        const float* Tc0 = d.totalDepth[kCur][i];
        const float* Tn0 = d.totalDepth[kNext][i];
        const float* Tc1 = d.totalDepth[kCur][i + 1];
        const float* Tn1 = d.totalDepth[kNext][i + 1];
        const float* en = d.eta[kNext][i];
        float* outM = d.depthM[i];
        float* outN = d.depthN[i];
        for (int j = kernels.face(d, i, report); j < ny; ++j)
        {
            // The mean over two cells and two time levels puts the depth on the face and midway in
            // time. Totals of 1.0 and 1.2 here and 0.8 and 1.0 to the east give 1.0.
            float dm = (Tc0[j] + Tn0[j] + Tn1[j] + Tc1[j]) * 0.25f;
            float dn = (Tc0[j] + Tn0[j] + Tn0[j + 1] + Tc0[j + 1]) * 0.25f;
            dm = dm < kEpsF ? 0.0f : dm;
            dn = dn < kEpsF ? 0.0f : dn;
            // Two copies are kept because the flux phase overwrites depthM and depthN cell by
            // cell, while neighbouring cells, perhaps on another thread, still need the averages
            // from faceDepthM and faceDepthN.
            outM[j] = FM[j] = dm;
            outN[j] = FN[j] = dn;
            // The report is the greatest still depth among cells whose level has moved: either way
            // in the spherical form, upwards in the Cartesian one.
            const bool counts = kSpherical ? std::fabs(en[j]) > 0.0f : en[j] > 0.0f;
            if (counts && h[j] > report)
            {
                report = h[j];
            }
        }
    }
    // Outside the range of this phase the faces keep what the edge
    // phases and the fluxes of the previous step left there.
    for (int j = 1; j <= ny; j = (inner && j == 1) ? ny : j + 1)
    {
        // An inner column visits just rows 1 and ny here, because the loop jumps from 1 to ny;
        // columns 1 and nx visit all their rows.
        FM[j] = DM[j];
        FN[j] = DN[j];
    }
    // This changes the current fluxes, which the mass update of column i + 1 and the flux phase of
    // the neighbouring columns read. It must therefore come after the former and be finished
    // before the latter starts.
    if (kSpherical && i >= 2)
    {
        float* Mc = d.fluxM[kCur][i];
        float* Nc = d.fluxN[kCur][i];
        for (int j = kernels.walls(d, i, p.wallDepthLimit); j <= ny; ++j)
        {
            if (h[j] < p.wallDepthLimit)
            {
                Mc[j] = 0.0f;
                Nc[j] = 0.0f;
            }
        }
    }
    return report;
}

// Phase 2 on column i: both fluxes of every cell, then the cell's extremes.
template <bool kSpherical> void FluxColumn(D& d, const StepParams& p, int i)
{
    // The extremes are taken for wall cells too, after their fluxes are set to 0. Writes stay
    // within column i, so different columns can run on different threads.
    const FluxColumnFn fluxColumn = Kernels<kSpherical>().flux;
    const RuvoMorvikLanes::FluxConstants k = ConstantsOf(d, p, kSpherical);
    const int ny = d.ny;
    for (int j = fluxColumn(d, p, k, i); j <= ny; ++j)
    {
        if (kSpherical && d.depth[i][j] < p.wallDepthLimit)
        {
            d.fluxM[kNext][i][j] = 0.0f;
            d.fluxN[kNext][i][j] = 0.0f;
        }
        else
        {
            XFlux<kSpherical>(d, p, i, j);
            YFlux<kSpherical>(d, p, i, j);
        }
        FluxExtremes<kSpherical>(d, i, j, p);
    }
}

// Phases 3 and 4: the outer rows and columns follow their inner neighbours,
// the rows first. Row edges of column i read only column i; the west edge
// reads column 2 and the east edge column nx - 1, each after its rows.
template <bool kSpherical> void RowEdges(D& d, int i)
{
    // Must follow FluxColumn for this column, since it reads the new fluxes of rows 2 and ny - 1.
    // The edge value lies halfway between its own current flux and its neighbour's next one: 2 and
    // 4 give 3.
    const int ny = d.ny;
    float* Mc = d.fluxM[kCur][i];
    float* Mn = d.fluxM[kNext][i];
    float* Nc = d.fluxN[kCur][i];
    float* Nn = d.fluxN[kNext][i];
    const float* h = d.depth[i];
    const float* en = d.eta[kNext][i];
    Mn[1] = (Mc[1] + Mn[2]) * 0.5f;
    Nn[1] = (Nc[1] + Nn[2]) * 0.5f;
    d.depthM[i][1] = d.depthN[i][1] = en[1] + h[1];
    if constexpr (kSpherical)
    {
        Mn[ny] = (Mn[ny - 1] + Mc[ny]) * 0.5f;
        Nn[ny] = (Nn[ny - 1] + Nc[ny]) * 0.5f;
        d.depthM[i][ny] = d.depthN[i][ny] = h[ny] + en[ny];
    }
}

template <bool kSpherical> void WestEdge(D& d)
{
    // Reads column 2 in rows 1 to ny, so that column's row edges must be set already. It also
    // replaces the corner fluxes that RowEdges gave column 1, so running the two in the other
    // order would change the corners.
    RuvoMorvikGrid& Mc = d.fluxM[kCur];
    RuvoMorvikGrid& Mn = d.fluxM[kNext];
    RuvoMorvikGrid& Nc = d.fluxN[kCur];
    RuvoMorvikGrid& Nn = d.fluxN[kNext];
    const RuvoMorvikGrid& h = d.depth;
    const RuvoMorvikGrid& en = d.eta[kNext];
    for (int j = 1; j <= d.ny; ++j)
    {
        Mn[1][j] = (Mc[1][j] + Mn[2][j]) * 0.5f;
        Nn[1][j] = (Nc[1][j] + Nn[2][j]) * 0.5f;
        d.depthM[1][j] = en[1][j] + h[1][j];
        if constexpr (kSpherical)
        {
            d.depthN[1][j] = en[1][j] + h[1][j];
        }
    }
}

// The spherical form's east edge; the Cartesian form has none.
void EastEdge(D& d)
{
    const int nx = d.nx;
    RuvoMorvikGrid& Mc = d.fluxM[kCur];
    RuvoMorvikGrid& Mn = d.fluxM[kNext];
    RuvoMorvikGrid& Nc = d.fluxN[kCur];
    RuvoMorvikGrid& Nn = d.fluxN[kNext];
    const RuvoMorvikGrid& h = d.depth;
    const RuvoMorvikGrid& en = d.eta[kNext];
    for (int j = 1; j <= d.ny; ++j)
    {
        Mn[nx][j] = (Mn[nx - 1][j] + Mc[nx][j]) * 0.5f;
        Nn[nx][j] = (Nn[nx - 1][j] + Nc[nx][j]) * 0.5f;
        d.depthM[nx][j] = d.depthN[nx][j] = en[nx][j] + h[nx][j];
    }
}

template <bool kSpherical> void EdgeFluxes(D& d)
{
    for (int i = 1; i <= d.nx; ++i)
    {
        RowEdges<kSpherical>(d, i);
    }
    WestEdge<kSpherical>(d);
    if constexpr (kSpherical)
    {
        EastEdge(d);
    }
}

template <bool kSpherical> float MomentumPhases(RuvoMorvikTeam& team, D& d, const StepParams& p)
{
    float mine = 0.0f;
    team.ForColumns(1, d.nx, [&](int i) { mine = FaceDepthColumn<kSpherical>(d, p, i, mine); });
    // Each thread has its own `mine`, and the results are combined here. No separate barrier
    // follows, so the flux phase relies on Largest to hold every member until the face depths and
    // walls of all columns are done.
    const float report = team.Largest(mine);
    team.ForColumns(2, d.nx, [&](int i) { FluxColumn<kSpherical>(d, p, i); });
    team.Barrier();
    team.Alone([&d] { EdgeFluxes<kSpherical>(d); });
    return report;
}

// Runs f on a team of its own and returns the step report that every member
// computed alike.
template <typename F> float ReportOfTeam(int threads, F f)
{
    // Just one member writes the shared variable, which avoids a race; the others hold the same
    // value.
    float report = 0.0f;
    RunTeam(threads,
            [&](RuvoMorvikTeam& team)
            {
                const float mine = f(team);
                if (team.Rank() == 0)
                {
                    report = mine;
                }
            });
    return report;
}

// A cell that fell dry rests at the bottom; a wet one takes the new level.
template <bool kSpherical> inline void StoreLevel(D& d, int i, int j, double e, const StepParams& p)
{
    // In the spherical form a wet cell changes only its next level. The Cartesian form writes both
    // time levels, so its face depths average new totals alone and its radiating edges, which read
    // the current level of their inner neighbour, already see the new one.
    const float h = d.depth[i][j];
    const double depth = static_cast<double>(h) + e;
    if constexpr (kSpherical)
    {
        float& fdm = d.flowDepthMax[i][j];
        if (depth > fdm)
        {
            fdm = static_cast<float>(depth);
        }
    }
    // Setting the level to -h keeps level plus still depth at exactly 0: with h = 2 and e = -2.5
    // the depth would be -0.5, and the cell is stored with level -2 and total 0. It returns before
    // the level extremes, so a dry bed never counts as a trough.
    if (depth <= kEps)
    {
        d.totalDepth[kCur][i][j] = 0.0f;
        d.totalDepth[kNext][i][j] = 0.0f;
        d.eta[kCur][i][j] = -h;
        d.eta[kNext][i][j] = -h;
        return;
    }
    const float level = static_cast<float>(e);
    d.totalDepth[kNext][i][j] = static_cast<float>(depth);
    d.eta[kNext][i][j] = level;
    if constexpr (!kSpherical)
    {
        d.totalDepth[kCur][i][j] = static_cast<float>(depth);
        d.eta[kCur][i][j] = level;
    }
    RecordLevelExtremes(d, i, j, level, p.timeMinutes, kSpherical);
}

// Equal fluxes on both faces of each axis leave the level as it is.
inline bool Balanced(D& d, int i, int j, int fluxLevel)
{
    // The comparison is exact, which suits water at rest with all its fluxes at 0. Since the level
    // does not change, StoreLevel and the extremes are skipped, but the totals of both time levels
    // are still refreshed.
    const RuvoMorvikGrid& Mc = d.fluxM[fluxLevel];
    const RuvoMorvikGrid& Nc = d.fluxN[fluxLevel];
    if (Mc[i][j] == Mc[i - 1][j] && Nc[i][j] == Nc[i][j - 1])
    {
        const float level = d.eta[kCur][i][j];
        d.eta[kNext][i][j] = level;
        const float total = level + d.depth[i][j];
        d.totalDepth[kCur][i][j] = total;
        d.totalDepth[kNext][i][j] = total;
        return true;
    }
    return false;
}

inline double ZeroBelowEps(double e)
{
    return std::fabs(e) < kEps ? 0.0 : e;
}

// Cartesian column and row 2 take part, so that the radiating edges see the
// interior's level and not a frozen one.
template <bool kSpherical> constexpr int kFirstMassColumn = kSpherical ? 3 : 2;

// The interior mass update of column i, with the current fluxes read from
// level `fluxLevel`.
template <bool kSpherical> void MassColumn(D& d, const StepParams& p, int i, int fluxLevel)
{
    // Updates rows `first` to ny - 1 and leaves the outer rows to the radiating edges. Apart from
    // column i it reads just the x fluxes of column i - 1.
    constexpr int first = kFirstMassColumn<kSpherical>;
    const int ny = d.ny;
    const double s = p.stepScale;
    const double sr = kSpherical ? 0.0 : s * static_cast<double>(p.dtOverDx);
    const float* Mc0 = d.fluxM[fluxLevel][i - 1];
    const float* Mc1 = d.fluxM[fluxLevel][i];
    const float* Nc = d.fluxN[fluxLevel][i];
    const float* ec = d.eta[kCur][i];
    for (int j = Kernels<kSpherical>().mass(d, p, sr, i, first, ny, fluxLevel); j <= ny - 1; ++j)
    {
        if (Balanced(d, i, j, fluxLevel))
        {
            continue;
        }
        double e;
        if constexpr (kSpherical)
        {
            const double cj = d.latCos[static_cast<std::size_t>(j)];
            const double cs = d.latCos[static_cast<std::size_t>(j - 1)];
            const double divergence =
                (cj * Nc[j] + (static_cast<double>(Mc1[j]) - Mc0[j])) - cs * static_cast<double>(Nc[j - 1]);
            // The coefficient dtOverDx contains 1 / cos of the row, which matches the cosine
            // weights on the y fluxes in the divergence.
            e = ZeroBelowEps(static_cast<double>(ec[j]) -
                             divergence * (static_cast<double>(d.dtOverDx[i][j]) * s));
        }
        else
        {
            const double divergence =
                ((static_cast<double>(Mc1[j]) - Mc0[j]) + Nc[j]) - static_cast<double>(Nc[j - 1]);
            // More inflow than outflow raises the level: 2 entering from the west, 1 leaving to
            // the east, equal y fluxes and sr = 0.1 give a divergence of -1 and a rise of 0.1.
            e = ZeroBelowEps(static_cast<double>(ec[j]) - divergence * sr);
        }
        StoreLevel<kSpherical>(d, i, j, e, p);
    }
}

// The interior levels, then the radiating edges on one member.
template <bool kSpherical> void MassPhase(RuvoMorvikTeam& team, D& d, const StepParams& p)
{
    team.ForColumns(kFirstMassColumn<kSpherical>, d.nx - 1,
                    [&](int i) { MassColumn<kSpherical>(d, p, i, kCur); });
    // The edges read inner columns that other members may have computed, so these must be complete
    // first.
    team.Barrier();
    team.Alone(
        [&d, &p]
        {
            if constexpr (kSpherical)
            {
                RadiateBoundarySpherical(d, p);
            }
            else
            {
                RadiateBoundaryCartesian(d, p);
            }
        });
}
} // namespace

double FlowBearing(double M, double N)
{
    // With M as the first argument the angle starts at the positive y axis and turns towards
    // positive x: M = 1, N = 0 gives 90, and M = -1, N = 0 gives -90, which becomes 270.
    const double degrees = std::atan2(M, N) * (180.0 / 3.14159265358979323846);
    const double bearing = degrees < 0.0 ? degrees + 360.0 : degrees;
    // A tiny negative angle plus 360 can round to exactly 360; mapping that to 0 keeps the result
    // below 360.
    return bearing >= 360.0 ? 0.0 : bearing;
}

void RecordLevelExtremes(D& d, int i, int j, float e, double timeMinutes, bool spherical)
{
    float& etaMax = d.etaMax[i][j];
    float& first = d.firstWaveTime[i][j];
    // The time is compared against the old maximum, so this has to come before etaMax is raised
    // below.
    if (e > etaMax)
    {
        d.maxWaveTime[i][j] = static_cast<float>(timeMinutes);
    }
    // A stored time of 0 means that no wave has arrived yet, so the first crossing after time 0 is
    // kept and later ones are ignored.
    if (std::fabs(e) > (spherical ? 0.005f : 0.05f) && first == 0.0f)
    {
        first = static_cast<float>(timeMinutes);
    }
    d.etaMin[i][j] = std::min(d.etaMin[i][j], e);
    etaMax = std::max(etaMax, e);
}

void RecordFluxExtremes(D& d, int i, int j, const StepParams& p, bool spherical)
{
    if (spherical)
    {
        FluxExtremes<true>(d, i, j, p);
    }
    else
    {
        FluxExtremes<false>(d, i, j, p);
    }
}

void UpdateMassCartesian(D& d, const StepParams& p)
{
    RunTeam(p.threads, [&](RuvoMorvikTeam& team) { MassPhase<false>(team, d, p); });
}

void UpdateMassSpherical(D& d, const StepParams& p)
{
    RunTeam(p.threads, [&](RuvoMorvikTeam& team) { MassPhase<true>(team, d, p); });
}

void UpdateMass(RuvoMorvikTeam& team, D& d, const StepParams& p)
{
    if (d.IsSpherical())
    {
        MassPhase<true>(team, d, p);
    }
    else
    {
        MassPhase<false>(team, d, p);
    }
}

namespace
{
// The Cartesian edge cell c radiates from its inner neighbour b.
inline void RadiateCartesian(D& d, double ratio, int ci, int cj, int bi, int bj)
{
    // The edge level moves towards its neighbour's by the share of a cell that a wave of speed
    // sqrt(g * depth) crosses in the step. At depth 10 the speed is about 9.9; with a ratio of
    // 0.05 the share is 0.495, so a neighbour at 1 lifts an edge at 0 to 0.495. A dry edge cell
    // keeps its values.
    float& en = d.eta[kNext][ci][cj];
    const float h = d.depth[ci][cj];
    const float depth = en + h;
    if (depth <= 0.0001f)
    {
        return;
    }
    const double ec = d.eta[kCur][ci][cj];
    float level = static_cast<float>(std::sqrt(static_cast<double>(depth) * kG) * ratio *
                                         (static_cast<double>(d.eta[kCur][bi][bj]) - ec) +
                                     ec);
    if (std::fabs(level) < 0.001f)
    {
        level = 0.0f;
    }
    en = level;
    d.totalDepth[kNext][ci][cj] = level + h;
}

// A step of stepScale base steps radiates as far as it propagates.
inline double CartesianRatio(const StepParams& p)
{
    return static_cast<double>(p.stepScale) * static_cast<double>(p.dtOverDx);
}

// The west and east edges; they read columns 2 and nx - 1 and write only
// columns 1 and nx.
void RadiateColumnsCartesian(D& d, const StepParams& p)
{
    const double ratio = CartesianRatio(p);
    for (int j = 1; j <= d.ny; ++j)
    {
        RadiateCartesian(d, ratio, 1, j, 2, j);
        RadiateCartesian(d, ratio, d.nx, j, d.nx - 1, j);
    }
}

// The south and north edge cells of column i, which read only column i.
void RadiateRowsCartesian(D& d, const StepParams& p, int i)
{
    const double ratio = CartesianRatio(p);
    RadiateCartesian(d, ratio, i, 1, i, 2);
    RadiateCartesian(d, ratio, i, d.ny, i, d.ny - 1);
}
} // namespace

// The edges are a few thousand cells: one member runs them while the others
// wait, as sharing them would cost more in barriers than they take.
void RadiateBoundaryCartesian(D& d, const StepParams& p)
{
    // The corner cells belong to both passes. The row pass comes last and its value stands, so the
    // order matters; FusedFaceDepths keeps the same order for the columns concerned.
    RadiateColumnsCartesian(d, p);
    for (int i = 1; i <= d.nx; ++i)
    {
        RadiateRowsCartesian(d, p, i);
    }
}

float UpdateMomentumCartesian(D& d, const StepParams& p)
{
    return ReportOfTeam(p.threads, [&](RuvoMorvikTeam& team) { return MomentumPhases<false>(team, d, p); });
}

double CellArcMinutes(const D& d)
{
    // The extent is divided by the nx - 1 intervals between nx columns, so nx must exceed 1. Ten
    // degrees over 601 columns make 600 / 600 = 1 arc minute.
    return std::fabs(d.xMax - d.xMin) * 60.0 / (d.nx - 1);
}

void ComputeSphericalCoefficients(double arcMinutes, double dtDomain, D& d)
{
    const double a = arcMinutes;
    const double dy = (a / 60.0) * RuvoPhysics::kEarthRadius * RuvoPhysics::kDegToRad;
    // Twice 4.903325 is the gravity factor, which is why the flux formulas use these coefficients
    // without kG.
    const double gDtOverDy = 2.0 * (dtDomain / dy * 4.903325080871582);
    const float gDtOverDyF =
        2.0f * (static_cast<float>(dtDomain) / static_cast<float>(dy) * 4.903325080871582f);
    for (int j = 1; j <= d.ny; ++j)
    {
        // The face latitude lies half a cell below phiRow. With yMin = 30, 60 arc minutes per cell
        // and j = 1 they are 30.5 and 31 degrees. latCos and coriolisM use the first, coriolisN
        // the second.
        const double phiFace = (d.yMin + (j * a - 0.5 * a) / 60.0) * RuvoPhysics::kDegToRad;
        const double phiRow = (d.yMin + j * a / 60.0) * RuvoPhysics::kDegToRad;
        const double c = std::cos(phiFace);
        const auto row = static_cast<std::size_t>(j);
        d.latCos[row] = static_cast<float>(c);
        d.coriolisM[row] =
            static_cast<float>(std::sin(phiFace) * dtDomain * 0.5 * RuvoPhysics::kEarthRotation);
        d.coriolisN[row] =
            static_cast<float>(std::sin(phiRow) * dtDomain * 0.5 * RuvoPhysics::kEarthRotation);
        // A grid of row profiles holds every column in its first.
        const bool profiles =
            d.dtOverDx.IsRowProfile() && d.gDtOverDx.IsRowProfile() && d.gDtOverDy.IsRowProfile();
        const int columns = profiles ? 1 : d.nx;
        for (int i = 1; i <= columns; ++i)
        {
            d.dtOverDx[i][j] = static_cast<float>(dtDomain / (dy * c));
            d.gDtOverDx[i][j] = static_cast<float>(gDtOverDy / c);
            d.gDtOverDy[i][j] = gDtOverDyF;
        }
    }
}

namespace
{
// Radiates the spherical edge cell c with the level difference `difference`
// and copies the result to the outer cell o.
inline void RadiateSpherical(D& d, double s, int ci, int cj, double difference, int oi, int oj)
{
    // The caller passes the difference because the south edge weights its levels with the row
    // cosines before subtracting. If the cell is dry, the outer cell also keeps what it had.
    float& en = d.eta[kNext][ci][cj];
    const float h = d.depth[ci][cj];
    const double depth = static_cast<double>(en) + h;
    if (depth <= kEps)
    {
        return;
    }
    float level = static_cast<float>(std::sqrt(depth * kG) * (static_cast<double>(d.dtOverDx[ci][cj]) * s) *
                                         difference +
                                     d.eta[kCur][ci][cj]);
    if (std::fabs(level) < kEpsF)
    {
        level = 0.0f;
    }
    en = level;
    d.totalDepth[kNext][ci][cj] = level + h;
    // The outer cell takes both level and total from the inner one; its own still depth does not
    // enter.
    d.eta[kNext][oi][oj] = level;
    d.totalDepth[kNext][oi][oj] = level + h;
}

// The west and east edges: columns 2 and nx - 1 radiate from columns 3 and
// nx - 2 and are copied to columns 1 and nx.
void RadiateColumnsSpherical(D& d, const StepParams& p)
{
    const int nx = d.nx;
    const double s = p.stepScale;
    const RuvoMorvikGrid& ec = d.eta[kCur];
    for (int j = 1; j <= d.ny; ++j)
    {
        RadiateSpherical(d, s, 2, j, static_cast<double>(ec[3][j]) - ec[2][j], 1, j);
        RadiateSpherical(d, s, nx - 1, j, static_cast<double>(ec[nx - 2][j]) - ec[nx - 1][j], nx, j);
    }
}

// The south and north edge cells of column i, which read only column i.
void RadiateRowsSpherical(D& d, const StepParams& p, int i)
{
    const int ny = d.ny;
    const double s = p.stepScale;
    const float* ec = d.eta[kCur][i];
    const double c2 = d.latCos[2];
    const double c3 = d.latCos[3];
    RadiateSpherical(d, s, i, 2, ec[3] * c3 - ec[2] * c2, i, 1);
    RadiateSpherical(d, s, i, ny - 1, static_cast<double>(ec[ny - 2]) - ec[ny - 1], i, ny);
}
} // namespace

// On one member, as the Cartesian edges.
void RadiateBoundarySpherical(D& d, const StepParams& p)
{
    RadiateColumnsSpherical(d, p);
    for (int i = 1; i <= d.nx; ++i)
    {
        RadiateRowsSpherical(d, p, i);
    }
}

float UpdateMomentumSpherical(D& d, const StepParams& p)
{
    return ReportOfTeam(p.threads, [&](RuvoMorvikTeam& team) { return MomentumPhases<true>(team, d, p); });
}

float UpdateMomentum(RuvoMorvikTeam& team, D& d, const StepParams& p)
{
    return d.IsSpherical() ? MomentumPhases<true>(team, d, p) : MomentumPhases<false>(team, d, p);
}

// Finds the longest step allowed by the deepest water and the narrowest cell. In the spherical
// form cells narrow with the cosine of latitude, to half of dy at 60 degrees, so the smallest
// cosine decides. That limit holds for one sub-step: 2 seconds with 3 sub-steps give 6.
double StableRunStep(const D& d, int subSteps, float dx0)
{
    double deepest = 0.0;
    for (int i = 1; i <= d.nx; ++i)
    {
        deepest =
            std::max(deepest, RuvoUtility::DeepestWater(d.depth[i] + 1, static_cast<std::size_t>(d.ny)));
    }
    if (!d.IsSpherical())
    {
        return RuvoUtility::LeapfrogStepLimit(deepest, dx0, dx0);
    }
    const double a = CellArcMinutes(d);
    const double dy = (a / 60.0) * RuvoPhysics::kEarthRadius * RuvoPhysics::kDegToRad;
    double narrowest = 1.0;
    for (int j = 1; j <= d.ny; ++j)
    {
        narrowest =
            std::min(narrowest, std::cos((d.yMin + (j * a - 0.5 * a) / 60.0) * RuvoPhysics::kDegToRad));
    }
    return subSteps * RuvoUtility::LeapfrogStepLimit(deepest, dy * narrowest, dy);
}

float UpdateDomain(RuvoMorvikTeam& team, D& d, const StepParams& p)
{
    // Leaves the results in the next time level. The caller still has to run CopyNextToCurrent
    // before the following step, which AdvanceDomain does as part of its own work.
    UpdateMass(team, d, p);
    return UpdateMomentum(team, d, p);
}

float UpdateDomain(D& d, const StepParams& p)
{
    return ReportOfTeam(p.threads, [&](RuvoMorvikTeam& team) { return UpdateDomain(team, d, p); });
}

void CopyNextToCurrent(RuvoMorvikTeam& team, D& d)
{
    const int ny = d.ny;
    RuvoMorvikGrid* pairs[4][2] = {{&d.eta[kCur], &d.eta[kNext]},
                                   {&d.fluxM[kCur], &d.fluxM[kNext]},
                                   {&d.fluxN[kCur], &d.fluxN[kNext]},
                                   {&d.totalDepth[kCur], &d.totalDepth[kNext]}};
    team.ForColumns(1, d.nx,
                    [&](int i)
                    {
                        for (auto& pair : pairs)
                        {
                            float* cur = (*pair[0])[i];
                            const float* next = (*pair[1])[i];
                            std::copy(next + 1, next + ny + 1, cur + 1);
                        }
                    });
    // Keeps members from starting the next step while columns are still being copied.
    team.Barrier();
}

void CopyNextToCurrent(D& d, int threads)
{
    RunTeam(threads, [&d](RuvoMorvikTeam& team) { CopyNextToCurrent(team, d); });
}

namespace
{
enum CopiedFields
{
    kLevels = 1, // eta and totalDepth
    kFluxes = 2  // fluxM and fluxN
};

// Rows 1..ny of a column, run by run, each run written only where it
// differs: the runs of still water, which hold their values already, are
// not written back to memory.
void CopyChangedRows(const float* from, float* to, int ny)
{
    constexpr int kRun = 64;
    for (int j = 1; j <= ny; j += kRun)
    {
        // The last run is cut to the rows that remain: with ny = 100 the runs are rows 1 to 64 and
        // 65 to 100, the second of min(64, 101 - 65) = 36 values.
        const std::size_t bytes = static_cast<std::size_t>(std::min(kRun, ny + 1 - j)) * sizeof(float);
        // Compares bits rather than values, so 0 and -0 count as different and are copied; the
        // current level ends up bit for bit equal to the next.
        if (std::memcmp(from + j, to + j, bytes) != 0)
        {
            std::memcpy(to + j, from + j, bytes);
        }
    }
}

void CopyColumn(D& d, int i, int fields)
{
    const auto copy = [&d, i](RuvoMorvikGrid* pair) { CopyChangedRows(pair[kNext][i], pair[kCur][i], d.ny); };
    if (fields & kLevels)
    {
        copy(d.eta);
        copy(d.totalDepth);
    }
    if (fields & kFluxes)
    {
        copy(d.fluxM);
        copy(d.fluxN);
    }
}

// The columns whose edge cells read another column: radiated together by
// one member after the interior's levels are known.
template <bool kSpherical> bool RadiatedWithColumns(const D& d, int i)
{
    // In the spherical form the column pass writes columns 1, 2, nx - 1 and nx. Their edge rows
    // must wait for it, because the corners are settled by the row pass.
    return kSpherical ? (i <= 2 || i >= d.nx - 1) : (i == 1 || i == d.nx);
}

template <bool kSpherical> void RadiateRows(D& d, const StepParams& p, int i)
{
    if constexpr (kSpherical)
    {
        RadiateRowsSpherical(d, p, i);
    }
    else
    {
        RadiateRowsCartesian(d, p, i);
    }
}

// Face depths that need the first member's edge columns; with a hook
// between the updates, every column waits for it.
template <bool kSpherical> bool FaceDepthsAfterEdges(const D& d, const SubStepPlan& plan, int i)
{
    // The face depths of column i also read column i + 1, so the neighbour of an edge column waits
    // as well. With nx = 100 and no hook these are columns 1, 2, 98, 99 and 100 in the spherical
    // form, and 1, 99 and 100 in the Cartesian one.
    return plan.betweenUpdates || RadiatedWithColumns<kSpherical>(d, i) ||
           (i < d.nx && RadiatedWithColumns<kSpherical>(d, i + 1));
}

// Mass update, edge rows and, one column behind, the face depths (which read
// the column east of them) within each chunk; each column's current fluxes
// are taken from the next level first where the previous sub-step left them
// there. Returns this member's part of the step report.
template <bool kSpherical>
float FusedMass(RuvoMorvikTeam& team, D& d, const StepParams& p, const SubStepPlan& plan)
{
    const int nx = d.nx;
    // The mass update of a chunk's first column reads the fluxes of the column before it, which
    // belongs to another chunk and may not have been copied yet. Reading the next level, which
    // stays unchanged during this phase, makes the result independent of that.
    const int fluxLevel = plan.fluxesInNext ? kNext : kCur;
    float mine = 0.0f;
    team.ForChunks(1, nx,
                   [&](int begin, int end)
                   {
                       for (int i = begin; i <= end; ++i)
                       {
                           if (plan.fluxesInNext)
                           {
                               CopyColumn(d, i, kFluxes);
                           }
                           if (kFirstMassColumn<kSpherical> <= i && i <= nx - 1)
                           {
                               MassColumn<kSpherical>(d, p, i, fluxLevel);
                           }
                           // The edge rows come before the face depths of this column are taken,
                           // since the average in row ny - 1 reads the total in row ny.
                           if (!RadiatedWithColumns<kSpherical>(d, i))
                           {
                               RadiateRows<kSpherical>(d, p, i);
                           }
                           // After the mass update of column i, which reads the
                           // walls' fluxes that this zeroes in column i - 1.
                           if (i > begin && !FaceDepthsAfterEdges<kSpherical>(d, plan, i - 1))
                           {
                               // The chunk's last column is left out: it reads a column of the
                               // next chunk that may not be ready, and zeroing its walls now could
                               // disturb that chunk's mass update. FusedFaceDepths takes it after
                               // the barrier.
                               mine = FaceDepthColumn<kSpherical>(d, p, i - 1, mine);
                           }
                       }
                   });
    team.Barrier();
    return mine;
}

// The edge columns' radiation and the face depths they feed on the first
// member; the face depths of the chunks' last columns on all. The largest
// report.
template <bool kSpherical>
float FusedFaceDepths(RuvoMorvikTeam& team, D& d, const StepParams& p, const SubStepPlan& plan, float mine)
{
    const int nx = d.nx;
    const bool between = static_cast<bool>(plan.betweenUpdates);
    if (team.Rank() == 0)
    {
        if constexpr (kSpherical)
        {
            RadiateColumnsSpherical(d, p);
        }
        else
        {
            RadiateColumnsCartesian(d, p);
        }
        for (int i = 1; i <= nx; ++i)
        {
            if (RadiatedWithColumns<kSpherical>(d, i))
            {
                RadiateRows<kSpherical>(d, p, i);
            }
        }
        if (between)
        {
            plan.betweenUpdates();
        }
    }
    // The hook may change levels anywhere, so with one the members wait for it. Without one no
    // wait is needed here, because the columns treated next do not depend on the edge columns
    // being radiated meanwhile.
    if (between)
    {
        team.Barrier();
    }
    team.ForChunks(1, nx,
                   [&](int begin, int end)
                   {
                       // Relies on ForChunks splitting 1..nx as it did in FusedMass. With
                       // spherical chunks 1-50 and 51-100 and no hook, FusedMass did columns 3 to
                       // 49 and 51 to 97, this loop does 50, and the first member then does 1, 2,
                       // 98, 99 and 100.
                       for (int i = between ? begin : end; i <= end; ++i)
                       {
                           if (between || !FaceDepthsAfterEdges<kSpherical>(d, plan, i))
                           {
                               mine = FaceDepthColumn<kSpherical>(d, p, i, mine);
                           }
                       }
                   });
    if (team.Rank() == 0 && !between)
    {
        for (int i = 1; i <= nx; ++i)
        {
            if (FaceDepthsAfterEdges<kSpherical>(d, plan, i))
            {
                mine = FaceDepthColumn<kSpherical>(d, p, i, mine);
            }
        }
    }
    return team.Largest(mine);
}

// Fluxes with their row edges and, where no hook comes after the momentum
// update, the level copy, column by column; the member of column 2 does the
// west edge and that of column nx, which also has nx - 1, the east edge.
// A chunk's hook comes after all of its edges.
template <bool kSpherical>
void FusedFluxes(RuvoMorvikTeam& team, D& d, const StepParams& p, const SubStepPlan& plan)
{
    const int nx = d.nx;
    // Levels can be copied as soon as a column's fluxes are done, because the flux phase reads
    // them from the next time level only. The current fluxes cannot, since neighbouring columns
    // still read them; Fused copies those after the barrier.
    const int copied = plan.afterMomentum ? 0 : kLevels;
    team.ForChunks(2, nx,
                   [&](int begin, int end)
                   {
                       for (int i = begin; i <= end; ++i)
                       {
                           FluxColumn<kSpherical>(d, p, i);
                           RowEdges<kSpherical>(d, i);
                           CopyColumn(d, i, copied);
                           // Column 1 gets no fluxes of its own from FluxColumn and depends on
                           // column 2, so it is finished right here, row edges first.
                           if (i == 2)
                           {
                               RowEdges<kSpherical>(d, 1);
                               WestEdge<kSpherical>(d);
                               CopyColumn(d, 1, copied);
                           }
                           if (kSpherical && i == nx)
                           {
                               EastEdge(d);
                           }
                       }
                       // Here the hook runs on several members at once, each passing the columns
                       // of its own chunk, while the other hooks run on a single member.
                       if (plan.afterFluxes)
                       {
                           for (int i = begin == 2 ? 1 : begin; i <= end; ++i)
                           {
                               plan.afterFluxes(i);
                           }
                       }
                   });
    team.Barrier();
}

template <bool kSpherical>
float Fused(RuvoMorvikTeam& team, D& d, const StepParams& p, const SubStepPlan& plan)
{
    if (plan.beforeMass)
    {
        team.Alone(plan.beforeMass);
    }
    const float mine = FusedMass<kSpherical>(team, d, p, plan);
    const float report = FusedFaceDepths<kSpherical>(team, d, p, plan, mine);
    FusedFluxes<kSpherical>(team, d, p, plan);
    if (plan.afterMomentum)
    {
        team.Alone(plan.afterMomentum);
    }
    // Copies what is still outstanding: the levels if a hook could have changed them after the
    // momentum update, and the fluxes unless they are to stay in the next level. In that case the
    // following call must set fluxesInNext, or its mass update would use old fluxes.
    const int copied = (plan.afterMomentum ? kLevels : 0) | (plan.keepFluxesInNext ? 0 : kFluxes);
    if (copied != 0)
    {
        team.ForColumns(1, d.nx, [&](int i) { CopyColumn(d, i, copied); });
        team.Barrier();
    }
    return report;
}
} // namespace

float AdvanceDomain(RuvoMorvikTeam& team, D& d, const StepParams& p, const SubStepPlan& plan)
{
    // The edge columns of a narrower domain overlap: it takes the plain order.
    if (d.nx < 6 || d.ny < 6)
    {
        // UpdateMass reads the current fluxes, so any left in the next level are brought over
        // first.
        if (plan.fluxesInNext)
        {
            team.ForColumns(1, d.nx, [&](int i) { CopyColumn(d, i, kFluxes); });
            team.Barrier();
        }
        if (plan.beforeMass)
        {
            team.Alone(plan.beforeMass);
        }
        UpdateMass(team, d, p);
        if (plan.betweenUpdates)
        {
            team.Alone(plan.betweenUpdates);
        }
        const float report = UpdateMomentum(team, d, p);
        if (plan.afterMomentum)
        {
            team.Alone(plan.afterMomentum);
        }
        // The fluxes are copied here whatever keepFluxesInNext says. The next level still holds
        // them as well, so a following call with fluxesInNext finds what it expects.
        CopyNextToCurrent(team, d);
        if (plan.afterFluxes)
        {
            team.Alone(
                [&]
                {
                    for (int i = 0; i <= d.nx; ++i)
                    {
                        plan.afterFluxes(i);
                    }
                });
        }
        return report;
    }
    return d.IsSpherical() ? Fused<true>(team, d, p, plan) : Fused<false>(team, d, p, plan);
}

// Runs one step with an empty plan: no hooks, and the fluxes are taken from the current level and
// copied back to it.
float AdvanceDomain(D& d, const StepParams& p)
{
    return ReportOfTeam(p.threads, [&](RuvoMorvikTeam& team) { return AdvanceDomain(team, d, p, {}); });
}

// Selects the kernels for later column calls. A path the processor lacks is refused with false and
// the active one stays in force.
bool UseKernelPath(KernelPath path)
{
    if (!Supports(path))
    {
        return false;
    }
    activePath.store(path);
    return true;
}

} // namespace RuvoMorvik
