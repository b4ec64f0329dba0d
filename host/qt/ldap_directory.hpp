// The company directory over OpenLDAP's libldap: one connection per search (LDAPv3, no
// referrals followed), a simple bind when a bind DN is set, simple paged results (RFC 2696) and
// a deadline over the whole search. ldaps:// and StartTLS verify the server against the system's
// trust roots and its name; a certificate that no root vouches for is accepted only when it is the
// one the user pinned at that server, and is checked before the password is sent.
#pragma once

#include "talvera/directory.hpp"

namespace talvera::qt {

class LdapDirectory final : public DirectoryClient {
  public:
    DirectoryOutcome search(const DirectoryRequest& request,
                            const std::function<bool()>& cancelled) override;
};

}  // namespace talvera::qt
