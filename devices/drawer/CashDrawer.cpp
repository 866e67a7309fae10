/*
 * Opens the drawer by sending one byte through a port that lives for a single attempt. OpenDrawer
 * creates the port, writes, and then closes in a separate try block, so closing is attempted even
 * after a failed opening or write. Errors from both blocks are swallowed.
 */
#include "CashDrawer.h"

#include "PosixLink.h"

using Kestrani::CaisseAP::SerialPort;

CashDrawerSerial::CashDrawerSerial(QString portName) : PortName(std::move(portName)) {}

// Defined here because unique_ptr needs the complete SerialPort to delete it.
CashDrawerSerial::~CashDrawerSerial() = default;

void CashDrawerSerial::OpenDrawer()
{
    try {
        OpenConnection();
        SendDataToOpenDrawer();
    } catch (...) {
        // The caller cannot act on a drawer that does not open; it stays silent.
    }
    try {
        CloseConnection();
    } catch (...) {
    }
}

void CashDrawerSerial::OpenConnection()
{
    Port = std::make_unique<SerialPort>(PortName.toStdString());
    Port->Open();
}

void CashDrawerSerial::SendDataToOpenDrawer()
{
    if (!Port) throw Kestrani::CaisseAP::LinkClosedException("Le port du tiroir-caisse n'est pas ouvert.");
    const uint8_t zero = 0x00;
    Port->Write(&zero, 1);
}

void CashDrawerSerial::CloseConnection()
{
    if (!Port) return;
    // Moved out first, so Port is null even if Close throws.
    std::unique_ptr<SerialPort> port = std::move(Port);
    if (port->IsOpen()) port->Close();
}
