// Reference values of the bands, surfaces, emission lines, saturation and
// pixel phase, from tests/model/imaging_reference.py: Bessell, Castelli &
// Plez's table and the formulas as stated, in Python, apart from the C++
// code; the phase's averages by numerical integration, the surface's
// exposure by bisection.
#include "imaging_model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "gaussian_model.h"

namespace {

// Checks the imaging model's formulas one by one against tabled results: the photon rate of a
// zero-magnitude star, the zero point of a band, the rate of an emission line, the SNR of an
// extended surface and the exposure for it, the magnitude that fills a pixel, and a star's share
// of light averaged over its position. Each test loops over its own small table or states its
// cases directly, and they share no state. Where one result feeds another, as a surface's rate
// does its SNR, the test chains the model's own functions.
TEST(ImagingModel, PhotonRateIsTheTablesLinearBetweenAndHeldBeyond)
{
    // 300 and 360 nm expect the same rate, and so do 798 and 1000 nm: these pairs check that the
    // end values are held.
    const struct {
        double nm, photons;
    } rates[] = {
        {300, 7566.2772010166918},  {360, 7566.2772010166918},
        {400, 10832.412030038402},  {545, 9961.98810492743},
        {600, 8279.2774840277525},  {656.3, 6781.1166629249465},
        {798, 4523.3953735323666},  {1000, 4523.3953735323666},
    };
    // Dividing by the expected value makes the tolerance relative, so one bound serves results
    // from 1e-6 up to 1e5.
    for (const auto &r : rates)
        EXPECT_NEAR(magnitude_zero_photon_rate(r.nm) / r.photons, 1, 1e-14)
            << r.nm;
}

TEST(ImagingModel, BandZeroPointIsPhotonsTimesTheBandAndItsLosses)
{
    // The zero point is per square centimetre of aperture diameter squared, so the circle's pi/4
    // is already in it: 9961.988 * 88 * pi/4 = 688523. The losses multiply: 0.9 * 0.8 * 0.95 =
    // 0.684 in the third row.
    const struct {
        double nm, width, transmission, qe, throughput, zero_point;
    } bands[] = {
        // V with nothing lost: the 6.9e5 of the rule of thumb.
        {545, 88, 1, 1, 1, 688523.1902029562},
        {545, 88, 1, 0.8, 1, 550818.55216236506},
        {656.3, 7, 0.9, 0.8, 0.95, 25500.297030782272},
        {500.7, 3, 0.85, 0.75, 1, 17434.555806313849},
    };
    for (const auto &b : bands)
        EXPECT_NEAR(band_zero_point_rate(b.nm, b.width, b.transmission, b.qe,
                                         b.throughput) /
                        b.zero_point,
                    1, 1e-14)
            << b.nm;
}

TEST(ImagingModel, LineRateIsTheFluxInPhotonsLessItsLosses)
{
    // The last factor, 1 - 0.35^2 = 0.8775, is the area left of a circle after a central one of
    // 0.35 its diameter is taken out.
    EXPECT_NEAR(line_surface_rate(1e-16, 656.3, 0.9, 0.8, 0.95,
                                  1 - 0.35 * 0.35) /
                    1.5574667368873868e-05,
                1, 1e-14);
    // With every factor 1, this checks the conversion from energy to photons and the pi/4 alone.
    EXPECT_NEAR(line_surface_rate(3e-17, 500.7, 1, 1, 1, 1) /
                    5.938981810118666e-06,
                1, 1e-14);
}

TEST(ImagingModel, SurfaceSnrPerPixelAndPerSquareArcsecond)
{
    const struct {
        double mu, zero_point, d_cm, p_arcsec, t_s;
        std::int32_t n;
        // The two SNRs differ by the pixel scale: a square arcsecond holds 1/p^2 pixels, and SNR
        // grows as the square root of their number, so 6.5653 / 0.95 = 6.9109.
        double sky_rate, dark, read_noise, pixel_snr, arcsec2_snr;
    } surfaces[] = {
        {22, 318000, 20.3, 0.95, 7200, 60, 0.015220436935859888, 0.002, 1.5,
         6.5653276362777921, 6.9108711960818869},
        {22, 688500, 7.2, 1.96, 3600, 30, 0.00207923675949679, 0.02, 8,
         11.979102715046352, 6.1117870995134442},
        {18, 318000, 20, 2.5, 600, 1, 0.00666, 0.1, 15, 149.7890432556467,
         59.915617302258681},
    };
    for (const auto &s : surfaces) {
        const detection_terms terms = {s.sky_rate, s.dark,
                                       s.read_noise * s.read_noise, 25,
                                       s.zero_point};
        const double rate = surface_rate(s.mu, s.zero_point);
        // The third row by hand: 30097 e- of signal, 10050 of sky and dark and 225 of read
        // variance give 30097 / sqrt(40372) = 149.79.
        EXPECT_NEAR(surface_pixel_snr(rate, s.d_cm, s.p_arcsec, s.t_s, s.n,
                                      terms) /
                        s.pixel_snr,
                    1, 1e-13)
            << s.d_cm;
        EXPECT_NEAR(surface_arcsec2_snr(rate, s.d_cm, s.p_arcsec, s.t_s, s.n,
                                        terms) /
                        s.arcsec2_snr,
                    1, 1e-13)
            << s.d_cm;
    }
}

TEST(ImagingModel, SurfaceExposureReachesTheSnr)
{
    const struct {
        double mu, zero_point, d_cm, p_arcsec, snr;
        std::int32_t n;
        double sky_rate, dark, read_noise, exposure_s;
    } cases[] = {
        {22, 318000, 20.3, 0.95, 10, 60, 0.015220436935859888, 0.002, 1.5,
         16673.647696577336},
        {24, 318000, 20.3, 1.9, 3, 1, 0.00666, 0.1, 15, 6476.470629273208},
    };
    for (const auto &c : cases) {
        // The SNR to reach is passed as an argument of its own. The 25 here, SNR 5 squared, does
        // not set it: the expected exposures reach 10 and 3.
        const detection_terms terms = {c.sky_rate, c.dark,
                                       c.read_noise * c.read_noise, 25,
                                       c.zero_point};
        // The bisection's own tolerance.
        EXPECT_NEAR(surface_exposure_for_snr(surface_rate(c.mu, c.zero_point),
                                             c.d_cm, c.p_arcsec, c.snr, c.n,
                                             terms) /
                        c.exposure_s,
                    1, 1e-11)
            << c.snr;
    }
}

TEST(ImagingModel, SaturationMagnitudeOfThePeakPixel)
{
    const struct {
        double full_well, gain, offset, bits, sky_e, share, zero_point, d_cm,
            t_s, magnitude;
    } cases[] = {
        // The 12-bit ADC clips first: (4095 - 100) * 0.8 = 3196 e-.
        {50000, 0.8, 100, 12, 1200, 0.35, 318000, 20.3, 60,
         15.348694883983566},
        // No gain: the full well alone.
        {20000, 0, 0, 16, 1200, 0.35, 318000, 20.3, 60, 12.913701603202746},
        {50000, 1, 0, 16, 5000, 1, 688500, 7.2, 300, 13.441194195999495},
        // The sky alone fills the 1547.5 e- that the ADC holds.
        {50000, 0.5, 1000, 12, 1600, 0.35, 318000, 20.3, 60, NAN},
    };
    for (const auto &c : cases) {
        // The capacity is the smaller of the full well and what the ADC can count above its
        // offset.
        const double capacity_e = pixel_capacity_e(
            c.full_well, c.gain, c.offset, c.bits);
        // In the first row the sky leaves 3196 - 1200 = 1996 e- for the star. At a share of 0.35
        // that is 5703 e- in all, 7.25e-7 of a zero-magnitude star's 318000 * 20.3^2 * 60, hence
        // magnitude 15.35.
        const double m = saturation_magnitude(capacity_e, c.sky_e, c.share,
                                              c.d_cm, c.t_s, c.zero_point);
        // NaN means that no star fits, and it needs its own check because EXPECT_NEAR fails on
        // NaN.
        if (std::isnan(c.magnitude))
            EXPECT_TRUE(std::isnan(m)) << m;
        else
            EXPECT_NEAR(m, c.magnitude, 1e-12) << c.full_well;
    }
    // An infinite full well leaves the ADC as the only limit.
    EXPECT_EQ(pixel_capacity_e(INFINITY, 2, 0, 16), 65535.0 * 2);
    // At 32 bits the ADC's range passes what a 32-bit int can hold, so this fails if the range is
    // worked out in one.
    EXPECT_EQ(pixel_capacity_e(30000, 1, 0, 32), 30000);
}

TEST(ImagingModel, AveragedShareIsTheIntegralOverTheStarsPosition)
{
    const struct {
        double fwhm, p;
        // Even sides are covered as well as odd ones.
        std::int64_t n;
        double share;
    } cases[] = {
        {2.5, 0.625, 1, 0.052122860113820953},
        {2.5, 0.625, 4, 0.56886642080240479},
        {2.5, 1.25, 2, 0.53961201883294008},
        // A pixel one FWHM wide: 58% centred, 44% on average.
        {2.5, 2.5, 1, 0.44065014859947643},
        {2.5, 2.5, 2, 0.90277443782108291},
        {2.5, 5, 1, 0.6898713027120541},
        {3, 0.3, 17, 0.91044759899502203},
    };
    for (const auto &c : cases)
        // The midpoint rule's own error, 1e-9 at most here.
        EXPECT_NEAR(gaussian_box_share_averaged(c.fwhm, c.p, c.n), c.share,
                    1e-9)
            << c.p << " " << c.n;
    // The centred share that the 0.4407 above compares with: erf(sqrt(ln 2))^2 = 0.5791.
    EXPECT_NEAR(gaussian_box_share(2.5, 2.5, 1), 0.5791, 1e-4);
}

}  // namespace
