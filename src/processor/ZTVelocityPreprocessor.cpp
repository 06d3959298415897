/*
 * Defines two curves centred on 0.5, each the inverse of the other, and builds the tables from
 * them.
 */
#include "ZTVelocityPreprocessor.h"

#include <cmath>

float ZTVelocityPreprocessor::expansion (float x)
{
    // The branches keep pow's base non-negative; a negative base with exponent 0.2 gives NaN.
    return x > 0.5f ? 0.5f + std::pow (x - 0.5f, 0.2f) / 1.74f
                    : 0.5f - std::pow (0.5f - x, 0.2f) / 1.74f;
}

float ZTVelocityPreprocessor::compressionShape (float x)
{
    return 0.5f + std::pow (1.74f * (x - 0.5f), 5.0f);
}

ZTVelocityPreprocessor::ZTVelocityPreprocessor()
    : expansionCurve (expansion, 0.0f, 1.0f, numCurvePoints),
      compressionCurve (compressionShape, 0.0f, 1.0f, numCurvePoints)
{
}
