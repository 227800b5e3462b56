# The release's version and date, as the man page's .TH line gives them:
#   .TH VOSTREL 1 YYYY-MM-DD "vostrel VERSION" "User Commands"
# The page is read as it stands (`man ./vostrel.1` in a clone), so its date
# is written there and nowhere else; the changelog's date and the time of
# every file in the .deb and the .zip are taken from it here:
#   VOSTREL_RELEASE_DATE    YYYY-MM-DD
#   VOSTREL_RELEASE_EPOCH   that day at 00:00 UTC, in seconds since 1970
#   VOSTREL_CHANGELOG_DATE  the same in the changelog's form, as
#                           "Thu, 24 Dec 2026 00:00:00 +0000"
file(STRINGS ${PROJECT_SOURCE_DIR}/vostrel.1 VOSTREL_MAN_TITLE REGEX "^\\.TH ")
# The footer shows the version; it must be this one.
if(NOT VOSTREL_MAN_TITLE MATCHES "\"vostrel ${PROJECT_VERSION}\"")
  message(FATAL_ERROR "vostrel.1 does not name version ${PROJECT_VERSION} in its .TH line")
endif()
if(NOT VOSTREL_MAN_TITLE MATCHES "^\\.TH [^ ]+ [^ ]+ ([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9]) ")
  message(FATAL_ERROR "vostrel.1's .TH line gives no date as YYYY-MM-DD: ${VOSTREL_MAN_TITLE}")
endif()
set(VOSTREL_RELEASE_DATE "${CMAKE_MATCH_1}-${CMAKE_MATCH_2}-${CMAKE_MATCH_3}")

# Days since 1970-01-01 of a Gregorian date, counted from 1 March so that
# the leap day ends the year; math() reads a leading 0 as decimal.
math(EXPR _year "${CMAKE_MATCH_1}")
math(EXPR _month "${CMAKE_MATCH_2}")
math(EXPR _day "${CMAKE_MATCH_3}")
if(_month LESS_EQUAL 2)
  math(EXPR _year "${_year} - 1")
  math(EXPR _month "${_month} + 9")
else()
  math(EXPR _month "${_month} - 3")
endif()
math(EXPR _era "${_year} / 400")
math(EXPR _year_of_era "${_year} - ${_era} * 400")
math(EXPR _day_of_year "(153 * ${_month} + 2) / 5 + ${_day} - 1")
math(EXPR _day_of_era
     "${_year_of_era} * 365 + ${_year_of_era} / 4 - ${_year_of_era} / 100 + ${_day_of_year}")
math(EXPR VOSTREL_RELEASE_EPOCH "(${_era} * 146097 + ${_day_of_era} - 719468) * 86400")

# string(TIMESTAMP) formats SOURCE_DATE_EPOCH when it is set: the release's
# day, written back, must be the day the page gives (2026-02-30 is not).
set(_outer_epoch "$ENV{SOURCE_DATE_EPOCH}")
set(_outer_epoch_set FALSE)
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(_outer_epoch_set TRUE)
endif()
set(ENV{SOURCE_DATE_EPOCH} "${VOSTREL_RELEASE_EPOCH}")
string(TIMESTAMP _written "%Y-%m-%d" UTC)
string(TIMESTAMP VOSTREL_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
if(_outer_epoch_set)
  set(ENV{SOURCE_DATE_EPOCH} "${_outer_epoch}")
else()
  unset(ENV{SOURCE_DATE_EPOCH})
endif()
if(NOT _written STREQUAL VOSTREL_RELEASE_DATE)
  message(FATAL_ERROR "vostrel.1's .TH date ${VOSTREL_RELEASE_DATE} is not a day of the calendar")
endif()
unset(_written)
unset(_outer_epoch)
unset(_outer_epoch_set)
foreach(_part year month day era year_of_era day_of_year day_of_era)
  unset(_${_part})
endforeach()
unset(_part)
# For cmake/package_config.cmake, which cpack reads.
set(CPACK_VOSTREL_RELEASE_EPOCH ${VOSTREL_RELEASE_EPOCH})
