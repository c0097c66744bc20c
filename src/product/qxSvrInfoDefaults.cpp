/*
 * Holds the built-in defaults used to seed server info: a display label for each table and field,
 * one calendar string per year, the ordered circulation option names with how many each level
 * allows, and field mappings for patron and resource imports. Every accessor returns a span over a
 * namespace-scope constant array, so callers get read-only views that stay valid for the whole run
 * and own nothing. Mapping entries use the form field=source. The left side is a field name that
 * also appears in the display-name table. The right side is a source name, or several names
 * separated by semicolons.
 */
#include "qxSvrInfoDefaults.h"

#include <array>

namespace {

// Table, field, label. Labels are installed as written; the record trims
// them when it stores them.
constexpr TDispNameDefault kDispNames[] = {
    {"resource", "ID", "Acc.Num."},
    {"resource", "created", "Created"},
    {"resource", "modified", "Modified"},
    {"resource", "gmd", "Material Type (GMD)"},
    {"resource", "rdagmd", "RDA"},
    {"resource", "title", "Title"},
    {"resource", "series", "Series"},
    {"resource", "seriesno", "SeriesNo"},
    {"resource", "author", "Author"},
    {"resource", "genre", "Genre"},
    {"resource", "rating", "Rating"},
    {"resource", "lexile", "Lexile"},
    {"resource", "barcode", "Barcode"},
    {"resource", "subtitle", "Sub-Title"},
    {"resource", "othertitle", "Alt-Title"},
    {"resource", "respillus", "Responsibility"},
    {"resource", "isbn", "ISBN"},
    {"resource", "edition", "Edition"},
    {"resource", "publisher", "Publisher"},
    {"resource", "pubplace", "Pub-Place"},
    {"resource", "pubdate", "Pub-Date"},
    {"resource", "extent", "Extent"},
    {"resource", "condition", "Condition"},
    {"resource", "acqorder", "Order Num."},
    {"resource", "acqdpt", "Department"},
    {"resource", "scisid", "SCIS-ID"},
    {"resource", "acqsup", "Supplier"},
    {"resource", "acqdate", "Purchase Date"},
    {"resource", "acqdel", "Delivered"},
    {"resource", "acqdelnum", "Delivery Num"},
    {"resource", "acqprice", "Price"},
    {"resource", "url", "URL"},
    {"resource", "rfid", "RFID"},
    {"resource", "selfcirc", "SelfCirc"},
    {"resource", "ismag", "IsMagnetic"},
    {"resource", "user1", "User 1"},
    {"resource", "user2", "User 2"},
    {"resource", "user3", "User 3"},
    {"resource", "collection", "Collection"},
    {"resource", "dewey", "Dewey"},
    {"resource", "tmpdewey", "Temp Dewey"},
    {"resource", "physdescrip", "Phys Descrip"},
    {"resource", "language", "Language"},
    {"resource", "MaxDays", "Max Loan Days"},
    {"resource", "copyref", "CopyRef"},
    {"resource", "container", "Is Container"},
    {"resource", "master", "Container"},
    {"resource", "library", "Library"},
    {"resource", "homelib", "Home Library"},
    {"resource", "location", "Location"},
    {"resource", "heldfor", "Held For"},
    {"resource", "loaned", "Loaned"},
    {"resource", "due", "Due Date"},
    {"resource", "marked", "Marked"},
    {"resource", "trap_level", "Trap Level"},
    {"resource", "trap_message", "Trap Message"},
    {"resource", "lastseen", "Last Seen"},
    {"resource", "old_ref", "Old Ref"},
    {"resource", "copycode", "Copycode"},
    {"resource", "notes", "Notes"},
    {"resource", "status", "Status"},
    {"resource", "loanmode", "LoanMode"},
    {"resource", "campus", "Campus"},
    {"resource", "searchable", "Searchable"},
    {"resource", "subject", "Subject(s)"},
    {"resource", "tags", "Tag(s)"},

    {"supplier", "ID", "ID"},
    {"supplier", "created", "Created"},
    {"supplier", "modified", "Modified"},
    {"supplier", "name", "Name"},
    {"supplier", "MaxRes", "Max Resources"},
    {"supplier", "MaxDays", "Max Loan Days"},
    {"supplier", "LimitDueDate", "Limit-Due-Date"},
    {"supplier", "comment", "Comment"},
    {"supplier", "abn", "ABN"},
    {"supplier", "address1", "Address 1"},
    {"supplier", "address2", "Address 2"},
    {"supplier", "address3", "Address 3"},
    {"supplier", "town", "Town"},
    {"supplier", "country", "Country"},
    {"supplier", "postcode", "Postcode"},
    {"supplier", "contact", "Contact"},
    {"supplier", "telephone", "Telephone"},
    {"supplier", "fax", "Fax"},
    {"supplier", "email", "Email"},
    {"supplier", "url", "URL"},
    {"supplier", "deldays", "Delivery Days"},

    {"level", "ID", "ID"},
    {"level", "created", "Created"},
    {"level", "modified", "Modified"},
    {"level", "level", "Level"},
    {"level", "MaxRes", "Max Resources"},
    {"level", "MaxDays", "Max Loan Days"},
    {"level", "LimitDueDate", "Limit-Due-Date"},
    {"level", "comment", "Comment"},

    {"group", "ID", "ID"},
    {"group", "created", "Created"},
    {"group", "modified", "Modified"},
    {"group", "group", "Group"},
    {"group", "MaxRes", "Max Resources"},
    {"group", "MaxDays", "Max Loan Days"},
    {"group", "LimitDueDate", "Limit-Due-Date"},
    {"group", "comment", "Comment"},

    {"patron", "ID", "ID"},
    {"patron", "created", "Created"},
    {"patron", "modified", "Modified"},
    {"patron", "marked", "Marked"},
    {"patron", "barcode", "Barcode"},
    {"patron", "rfid", "RFID"},
    {"patron", "status", "Status"},
    {"patron", "group", "Group"},
    {"patron", "house", "House"},
    {"patron", "user1", "UserField"},
    {"patron", "level", "Level"},
    {"patron", "campus", "Campus"},
    {"patron", "familyname", "Family Name"},
    {"patron", "givenname", "Given Name"},
    {"patron", "preferredname", "Preferred Name"},
    {"patron", "MaxRes", "MaxResources"},
    {"patron", "MaxDays", "MaxDays"},
    {"patron", "gender", "Gender"},
    {"patron", "dob", "D-O-B"},
    {"patron", "password", "Password"},
    {"patron", "email", "Email"},
    {"patron", "guardian1", "Guardian 1"},
    {"patron", "guardian2", "Guardian 2"},
    {"patron", "gdnemail", "Guardian Email"},
    {"patron", "address1", "Address 1"},
    {"patron", "address2", "Address 2"},
    {"patron", "address3", "Address 3"},
    {"patron", "town", "Town"},
    {"patron", "country", "Country"},
    {"patron", "postcode", "Postcode"},
    {"patron", "telephone", "Telephone"},
    {"patron", "adminid", "Admin ID"},
    {"patron", "comment", "Comment"},
    {"patron", "old_ref", "Old Ref"},
    {"patron", "trap_level", "Trap Level"},
    {"patron", "trap_message", "Trap Message"},
    {"patron", "allways_show", "Allways how"},
    {"patron", "autoemail", "AutoEmail"},

    {"order", "ID", "ID"},
    {"order", "created", "Created"},
    {"order", "modified", "Modified"},
    {"order", "ordnum", "Order Num"},
    {"order", "reqnum", "Req. Num"},
    {"order", "orddate", "Order Date"},
    {"order", "deptid", "Dept ID"},
    {"order", "suppid", "Supplier ID"},
    {"order", "closed", "Closed"},
    {"order", "comment", "Comment"},

    {"department", "ID", "ID"},
    {"department", "created", "Created"},
    {"department", "modified", "Modified"},
    {"department", "name", "Name"},
    {"department", "manager", "Manager"},
    {"department", "budget", "Budget"},

    {"reserves", "ID", "ID"},
    {"reserves", "created", "Created"},
    {"reserves", "modified", "Modified"},
    {"reserves", "priority", "Priority"},
    {"reserves", "patid", "Patron ID"},
    {"reserves", "copycode", "Copycode"},
    {"reserves", "resid", "Resource ID"},
    {"reserves", "gmd", "Material Type (GMD)"},
    {"reserves", "title", "Title"},
    {"reserves", "dewey", "Dewey"},
    {"reserves", "author", "Author   "},
    {"reserves", "barcode", "Barcode"},
};
// Compilation fails if rows are added or removed without updating this count, so any change to the
// table must bump the number too. The assert checks only the number of rows; it does not check for
// duplicate table and field pairs or their order.
static_assert(std::size(kDispNames) == 169);

// Each row pairs a year with a hex string that is stored exactly as written. The years run from
// 2013 to 2020 without gaps. A year outside that range has no default row here.
constexpr TCalendarDefault kCalendars[] = {
    {2013, "FEFFFF1F0683C16030180CFFFFC16030180C0683C16070180C0683C16030180C06FFFF6030182C0683C16030F81F"},
    {2014, "FEFFFF1F83C16030380C0683FFFF38180C0683C16130F8FF0783C16030180C0683FF7F30180C1683C1603018FC3F"},
    {2015, "FEFFFF8FC16030180C0683FF7F30180C0683C1E03018FCFF83C16030180C0683C1FF3F180C068BC16030180CFE3F"},
    {2016, "FEFFFFCF6030180C0683E1FF3F180C0683C16030180CFEFFC16030180C0683C1E0FF1F0C0683C56030180C06F37F"},
    {2017, "FEFFFF7F180C0683C16130F8FF0F8BC16030180C0E83C1FF3F180C0683C1603018FCFF83C160B0180C0683C1E030"},
    {2018, "FEFFFF3F0C0683C1E03018FEFF83C96030180C0687C1E0FF1F0C0683C16030180CFEFFC16030580C0683C160F03F"},
    {2019, "FEFFFF3F0683C16070180C06FFFF6930180C0683C360F0FF0F0683C16030180C06FFFF6030182C0683C16030F83F"},
    {2020, "FEFFFF1F83C16030380C06FFFF6130180C0683C16130F8FF0783C16030180C0683FF7F30180C1683C16030181C06"},
};

// Ordered so that each default level allows a leading run of options.
constexpr std::string_view kCircOptions[] = {
    "AllowLoans",       "AllowReturns",     "AllowReservations", "AllowDueEdit",
    "AllowRefLoans",    "AllowEditing",     "AllowLRDoverride",  "AllowRefOverride",
    "AllowMaxoverride", "AllowReservationOverride"};

// Patron mapping returned for the type name "SAS". The entry for address1 lists two source names
// joined by a semicolon. Every other entry names exactly one source.
constexpr std::string_view kSAS[] = {
    "adminid=student_number", "barcode=barcode",         "group=roll_class",
    "level=scholastic_year",  "familyname=surname",      "givenname=given_name",
    "gender=sex",             "address1=street_no;street_name", "town=suburb",
    "postcode=post_code",     "telephone=phone"};

// Patron mapping returned for "CASES796". Each source here is a single letter, kept as written.
// Unlike the other two patron mappings, it has no entries for gender or email.
constexpr std::string_view kCASES796[] = {
    "adminid=A",  "group=G",    "level=H",    "familyname=B", "givenname=C",
    "address1=J", "address2=K", "postcode=L", "telephone=M"};

// Patron mapping returned for "CHESSv1". Each source name carries a prefix before a dot, such as
// ST, DF or UM. The entries for givenname, guardian1 and guardian2 each list two sources joined by
// a semicolon.
constexpr std::string_view kCHESSv1[] = {
    "adminid=ST.STKEY",
    "group=ST.HOME_GROUP",
    "level=ST.SCHOOL_YEAR",
    "familyname=ST.SURNAME",
    "givenname=ST.FIRST_NAME;ST.SECOND_NAME",
    "gender=ST.GENDER",
    "email=ST.E_MAIL",
    "guardian1=DF.SURNAME_A;DF.NAME_A",
    "guardian2=DF.SURNAME_B;DF.NAME_B",
    "address1=UM.ADDRESS01",
    "address2=UM.ADDRESS02",
    "address3=UM.ADDRESS03",
    "postcode=UM.POSTCODE",
    "telephone=UM.TELEPHONE"};

// Resource mapping with no type selector. Each left side is one of the resource field names from
// the display-name table, for example acqsup, which maps to Supplier.
constexpr std::string_view kResMapping[] = {
    "barcode=Barcode`", "dewey=Dewey",         "title=Title",    "gmd=GMD",
    "publisher=Publisher", "pubplace=PubPlace", "acqsup=Supplier", "acqprice=Price"};

}  // namespace

// Returns a view over the whole display-name table, in table order, with all 169 rows.
std::span<const TDispNameDefault> DefaultDispNames() { return kDispNames; }
std::span<const TCalendarDefault> DefaultCalendars() { return kCalendars; }
// Index order matters, because DefaultCircOptionsAllowed returns a count of leading entries from
// this list rather than a set of names. Reordering the list changes what each level grants.
std::span<const std::string_view> CircOptionNames() { return kCircOptions; }

// Converts a level into the number of options, counted from the front of CircOptionNames(), that
// are allowed by default.
int DefaultCircOptionsAllowed(int aLevel) {
  switch (aLevel) {
    // Level 1 allows two options, which gives AllowLoans and AllowReturns.
    case 1: return 2;
    // Level 2 adds AllowReservations, for three options in total.
    case 2: return 3;
    // The count comes from the array size, so level 3 grants all ten current options and also
    // picks up any option appended to the list later.
    case 3: return static_cast<int>(std::size(kCircOptions));
    // Level 0, negative levels and anything above 3 all allow no options.
    default: return 0;
  }
}

// Chooses a patron import mapping by an exact, case-sensitive match on the type name. For example,
// "SAS" matches and returns eleven entries, while "sas" does not match.
std::span<const std::string_view> DefaultPatMapping(std::string_view aType) {
  if (aType == "SAS") return kSAS;
  if (aType == "CASES796") return kCASES796;
  if (aType == "CHESSv1") return kCHESSv1;
  // An unrecognised type, or an empty type name, returns an empty span rather than failing.
  // Callers therefore see zero entries and need no separate error path.
  return {};
}

// Unlike the patron mappings, this returns the same eight-entry table on every call, because no
// type is involved.
std::span<const std::string_view> DefaultResMapping() { return kResMapping; }
