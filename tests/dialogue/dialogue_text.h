// The dialogue's lines as the user sees them, for tests that compare bytes.
#pragma once

#include <algorithm>
#include <iterator>
#include <string>

namespace dialogue_text {

inline const std::string fwhm_question =
    " FWHM en secondes d'arc (ex. 4) : \n";
inline const std::string aperture_question =
    " Diametre de l'instrument (cm)  : \n";
inline const std::string focal_ratio_question =
    " Rapport F/D                    : \n";
inline const std::string pixel_question =
    " Taille du pixel en microns     : \n";
inline const std::string exposure_question =
    " Temps de pose total en sec.    : \n";
inline const std::string count_question =
    " Nombre de poses elementaires   : \n";
inline const std::string continue_question =
    " Voulez-vous continuer ? (o/n)\n";

inline const std::string first_four_questions =
    fwhm_question + aperture_question + focal_ratio_question + pixel_question;

inline std::string pixel_line(const std::string &field)
{
    return " ==> 1 pixel = " + field + " \"\n";
}

inline std::string magnitude_line(const std::string &field)
{
    return " Magnitude limite = " + field + "\n";
}

// The lines of one whole cycle, given the two number fields it prints.
inline std::string cycle(const std::string &pixel_field,
                         const std::string &magnitude_field)
{
    return first_four_questions + pixel_line(pixel_field) +
           exposure_question + count_question + "  \n" +
           magnitude_line(magnitude_field) + "  \n" +
           " -------------------\n" + "  \n" + continue_question;
}

// 4 arcsec, 20 cm, F/D 10, 9 microns, 300 s in 5 exposures, and its cycle.
inline const std::string plan_4 = "4\n20\n10\n9\n300\n5\n";
inline const std::string cycle_4 = cycle("  0.928191628", "  17.6515111");

// The first lines of the run-time's fatal report that a read may give.
inline const std::string fatal_report_first_lines[] = {
    "invalid number: incomprehensible list input",
    "exponent field: incomprehensible list input",
    "bad repetition count: incomprehensible list input",
    "invalid integer: read unexpected character",
    "list in: end of file",
    "read start: end of file",
    "no space: out of free space",
    "realloc failure: out of free space",
};

inline bool is_fatal_report_first_line(const std::string &line)
{
    return std::find(std::begin(fatal_report_first_lines),
                     std::end(fatal_report_first_lines),
                     line) != std::end(fatal_report_first_lines);
}

}  // namespace dialogue_text
