#include "SizeText.h"

SizeUnits platformSizeUnits()
{
    return SizeUnits::Decimal;
}
