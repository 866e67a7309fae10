#pragma once

// The receipt layout: a register's downloaded layout applied to a ticket.
namespace RcptLayout {}
