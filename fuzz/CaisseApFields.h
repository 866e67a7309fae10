#pragma once
// Reads every field of a terminal's reply as the till does; a field that cannot be read is a
// failure the till reports, not a fault of the harness.
#include "CaisseAP.h"

#include <exception>

inline void ReadEveryField(const Kestrani::CaisseAP::PaymentResponse& response)
{
    try {
        (void)response.Status();
    } catch (const std::exception&) {
    }
    try {
        (void)response.Amount();
    } catch (const std::exception&) {
    }
    try {
        (void)response.PaymentMethod();
    } catch (const std::exception&) {
    }
}
