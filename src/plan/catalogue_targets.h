// --target by a catalogue's name ("M42", "ngc 1976", "Orion Nebula"), and
// --list-targets: the objects of the catalogue installed with the program
// (catalogue.h) as targets of the request, where the instruments file has
// no target of that name.
#pragma once

#include <cstdio>
#include <string>

#include "catalogue.h"
#include "request.h"

// The target an object makes: its J2000 place and its size.
instrument target_of(const catalogue_object &object);

// For each name of --target's list (names) that no [target.NAME] of the
// file has, the catalogue's object as a target appended to
// request.instruments, and its name in names as the catalogue writes it.
// The catalogue is read only when a name needs it. False with message for
// a name of neither, with the catalogue's names it may have meant.
bool add_catalogue_targets(plan_request &request, std::string &names,
                           std::string &message);

// "5h35m24s" and "-5d27m00s", to the nearest second.
std::string ra_text(double ra_deg);
std::string dec_text(double dec_deg);

// --list-targets: the catalogue's objects (name, RA, Dec, type, V, size,
// surface brightness, aliases) under a heading that names its file, then
// the instruments file's targets under another. False (after the file's
// targets) when the catalogue cannot be read: message says why.
bool write_target_list(std::FILE *out, const plan_request &request,
                       std::string &message);
