/*
 * Runs the calculator's cycle: each prompt goes out as a record, each answer is read into a
 * variable that outlives the cycle, and the pixel scale worked out from three answers feeds the
 * limiting magnitude.
 */
#include "dialogue.h"

#include <cstdint>

#include "exposure_model.h"
#include "f2c_runtime.h"
#include "number_field.h"

void run_dialogue()
{
    // The answers live across cycles: a null answer keeps the previous one.
    double fwhm_arcsec = 0;
    double aperture_cm = 0;
    double focal_ratio = 0;
    double pixel_microns = 0;
    double exposure_s = 0;
    std::int32_t exposure_count = 0;
    // A blank is not n, so a null answer to the first continue question starts another cycle.
    char continue_answer = ' ';

    do {
        write_record({"FWHM en secondes d'arc (ex. 4) : "});
        read_answer(fwhm_arcsec);
        write_record({"Diametre de l'instrument (cm)  : "});
        read_answer(aperture_cm);
        write_record({"Rapport F/D                    : "});
        read_answer(focal_ratio);
        write_record({"Taille du pixel en microns     : "});
        read_answer(pixel_microns);

        const double pixel_arcsec =
            pixel_scale_arcsec(aperture_cm, focal_ratio, pixel_microns);
        // The field is a temporary: its text lasts until this statement ends, so write_record must
        // be done with it by then.
        write_record({"==> 1 pixel = ", number_field(pixel_arcsec).text, " \""});

        write_record({"Temps de pose total en sec.    : "});
        read_answer(exposure_s);
        write_record({"Nombre de poses elementaires   : "});
        read_answer(exposure_count);

        const double magnitude = limiting_magnitude(
            fwhm_arcsec, aperture_cm, pixel_arcsec, exposure_s,
            exposure_count);
        write_record({" "});
        write_record({"Magnitude limite = ", number_field(magnitude).text});
        write_record({" "});
        write_record({"-------------------"});
        write_record({" "});
        write_record({"Voulez-vous continuer ? (o/n)"});
        // Only a lower-case n ends the loop; N starts over.
        read_answer(continue_answer);
    } while (continue_answer != 'n');
}
