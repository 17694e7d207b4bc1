// The documents built into the debugger: the DTDs of target descriptions, of XInclude
// and of shared-library lists. Entities are served from here alone, never from files or
// the network.
#include <cstring>

#include "dorv/tdesc/xml_support.h"

namespace {

// Keeps three DTD texts in memory and finds them by file name for the expat layer and for partial
// reads. They are more than grammar: expat adds their attribute defaults to what a document says,
// so a <target> without a version still reaches its handler with "1.0". The last two lines of the
// target DTD pull in the XInclude one through the same lookup, so that system name has to match
// its table entry.
const char target_dtd[] = R"(<!-- Target descriptions of the dorv debugger.
     A description names the architecture and groups registers into features;
     the types registers use are defined in the feature before them. -->

<!ELEMENT target	(architecture?, feature*)>
<!ATTLIST target
	version		CDATA	#FIXED "1.0">

<!ELEMENT architecture	(#PCDATA)>

<!ELEMENT feature	((vector | union)*, reg*)>
<!ATTLIST feature
	name		ID	#REQUIRED>

<!ELEMENT reg		(description*)>
<!ATTLIST reg
	name		CDATA	#REQUIRED
	bitsize		CDATA	#REQUIRED
	regnum		CDATA	#IMPLIED
	save-restore	(yes | no) 'yes'
	type		CDATA	'int'
	group		CDATA	#IMPLIED
	>

<!ELEMENT description	(#PCDATA)>

<!ELEMENT vector	EMPTY>
<!ATTLIST vector
	id		CDATA	#REQUIRED
	type		CDATA	#REQUIRED
	count		CDATA	#REQUIRED>

<!ELEMENT union		(field+)>
<!ATTLIST union
	id		CDATA	#REQUIRED>

<!ELEMENT field		EMPTY>
<!ATTLIST field
	name		CDATA	#REQUIRED
	type		CDATA	#REQUIRED>

<!ENTITY % xinclude SYSTEM "xinclude.dtd">
%xinclude;
)";

// The fixed xmlns:xi binds the prefix even in a document that never declares it, which lets expat
// resolve xi:include to its namespaced name.
const char xinclude_dtd[] = R"(<!-- The include element of XInclude, as the dorv debugger reads it:
     whole documents only, named by href. -->

<!ELEMENT xi:include	EMPTY>
<!ATTLIST xi:include
	xmlns:xi	CDATA	#FIXED "http://www.w3.org/2001/XInclude"
	href		CDATA	#REQUIRED>
)";

const char library_list_dtd[] = R"(<!-- Shared-library lists of the dorv debugger: each library by name,
     with the addresses of its segments. -->

<!ELEMENT library-list	(library)*>
<!ATTLIST library-list
	version		CDATA	#FIXED "1.0">

<!ELEMENT library	(segment)*>
<!ATTLIST library
	name		CDATA	#REQUIRED>

<!ELEMENT segment	EMPTY>
<!ATTLIST segment
	address		CDATA	#REQUIRED>
)";

struct builtin_document {
  const char* name;
  const char* text;
};

const builtin_document builtin_documents[] = {
    {"dorv-target.dtd", target_dtd},
    {"xinclude.dtd", xinclude_dtd},
    {"library-list.dtd", library_list_dtd},
};

}  // namespace

// Names must match whole and in case. The text returned is static and must not be freed; null for
// an unknown name is what makes the entity handler refuse a reference.
const char* fetch_xml_builtin(const char* filename) {
  for (const builtin_document& d : builtin_documents)
    if (std::strcmp(d.name, filename) == 0) return d.text;
  return nullptr;
}
