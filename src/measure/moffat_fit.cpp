#include "moffat_fit.h"

bool fit_moffat(const float *, long, long, double, double, double,
                moffat_fit &)
{
    return false;
}
