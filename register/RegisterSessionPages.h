#pragma once
// The register session page in the main page's content frame: Pages::CashRegisterSession, its
// view model made from the navigation's SessionParams (an opening without one). The maker throws
// SessionNotAuthorizedError when the signed-in salesperson may not open or close the register
// (the refusal is shown), so that the page shown stays.

class ContentFrame;
class INavigation;

void RegisterSessionPages(ContentFrame& frame, INavigation& navigation);
