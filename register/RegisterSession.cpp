/*
 * Answers who is connected and whether the register is open, giving null when the person's lookup
 * throws a standard exception.
 */
#include "RegisterSession.h"

#include "CashRegister.h"
#include "MainPage.h"

#include <stdexcept>

std::shared_ptr<SalesPerson> MainPageRegisterSession::ConnectedPerson() const
{
    try {
        return MainPage::ConnectedPerson();
    } catch (const std::exception&) {
        return nullptr;
    }
}

bool MainPageRegisterSession::IsOpened() const
{
    return CashRegister::IsOpened();
}
