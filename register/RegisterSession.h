#pragma once
// What the register's pages read of the session: who is signed in and whether the selected
// register is open. The window's one (MainPageRegisterSession) reads the main page's salesperson
// and the cash journal; tests give a fake.

#include <memory>

struct SalesPerson;

class IRegisterSession {
public:
    virtual ~IRegisterSession() = default;
    // The signed-in salesperson; null when nobody is.
    virtual std::shared_ptr<SalesPerson> ConnectedPerson() const = 0;
    // Whether the selected register's newest opening or closing is an opening.
    virtual bool IsOpened() const = 0;
};

class MainPageRegisterSession final : public IRegisterSession {
public:
    // An id of a salesperson downloaded away reads as signed out.
    std::shared_ptr<SalesPerson> ConnectedPerson() const override;
    bool IsOpened() const override;
};
