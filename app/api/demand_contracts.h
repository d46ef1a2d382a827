#pragma once
// The demand-contracts answer read in place (api/endpoints_demands.cpp): only the customer organisation of
// each contract is kept.
#include <QByteArray>

#include <vector>

#include "models/reference.h"

namespace darnovi {

// The customer organisations of the contracts in {"demand-contracts": [...]}, in order, until the first
// contract that is not an object or whose "customer_organization" is absent or unreadable. Anything else
// (not JSON, another shape) gives an empty list.
std::vector<Organization> contractOrganizations(const QByteArray& body);

}  // namespace darnovi
