// The composer's time field on the headless host: the engine's own calendar
// is never opened by a click into the field, the page's calendar opens from
// its button at the field's month, a day chosen keeps the time typed, and a
// press outside closes it without choosing while presses inside do not.
#include "ui/social/composer/schedule_field.h"

#include <gtest/gtest.h>

#include "reactive/headless/headless_host.h"

namespace tv {
namespace {

using rx::headless::text_content;

class ScheduleFieldTest : public ::testing::Test {
 protected:
  void mount() {
    host_.mount(rx::component(ScheduleField, ScheduleFieldProps{at_, "2031-07-02"}, "ScheduleField"));
    host_.settle();
  }
  // A press as the page reports it: the element's listeners, then the document's.
  void press(rx::headless::DomNode* target) {
    if (target) host_.dispatch(target, "mousedown");
    host_.document_event("mousedown");
  }
  std::string month() { return text_content(host_.get(".posts-calendar-month")); }
  rx::headless::DomNode* day(const char* d) {
    return host_.get(std::string(".posts-calendar-day[data-day=\"") + d + "\"]");
  }
  rx::headless::HeadlessHost host_;
  rx::Signal<std::string> at_{std::string("2031-07-15T10:30")};
};

TEST_F(ScheduleFieldTest, TheCalendarOpensFromItsButtonAndAPressOutsideClosesIt) {
  mount();
  auto* input = host_.get("input.posts-datetime");
  EXPECT_EQ(*input->attr("type"), "datetime-local");
  // The press on the hour and the typing stay the field's.
  press(input);
  host_.click(input);
  host_.input(input, "2031-07-15T09:45");
  EXPECT_EQ(at_.peek(), "2031-07-15T09:45");
  EXPECT_EQ(host_.find(".posts-calendar"), nullptr);

  press(host_.get(".posts-calendar-toggle"));
  host_.click(host_.get(".posts-calendar-toggle"));
  EXPECT_EQ(month(), "July 2031");
  EXPECT_EQ(host_.find_all(".posts-calendar-day").size(), 31u);
  EXPECT_EQ(host_.find_all(".posts-calendar-blank").size(), 1u);  // 1 July 2031 is a Tuesday
  EXPECT_EQ(*host_.get(".posts-calendar-day.chosen")->attr("data-day"), "2031-07-15");

  // With the calendar open the field still takes the hour and minute.
  press(input);
  host_.input(input, "2031-07-15T11:05");
  EXPECT_EQ(at_.peek(), "2031-07-15T11:05");
  ASSERT_NE(host_.find(".posts-calendar"), nullptr);

  // Across the year's end and back.
  for (int i = 0; i < 6; ++i) {
    press(host_.get(".posts-calendar-next"));
    host_.click(host_.get(".posts-calendar-next"));
  }
  EXPECT_EQ(month(), "January 2032");
  press(host_.get(".posts-calendar-prev"));
  host_.click(host_.get(".posts-calendar-prev"));
  EXPECT_EQ(month(), "December 2031");

  // Outside: closed, the day as it was.
  press(nullptr);
  EXPECT_EQ(host_.find(".posts-calendar"), nullptr);
  EXPECT_EQ(at_.peek(), "2031-07-15T11:05");

  // A day chosen keeps the time and closes the calendar.
  host_.click(host_.get(".posts-calendar-toggle"));
  press(day("2031-07-20"));
  host_.click(day("2031-07-20"));
  EXPECT_EQ(at_.peek(), "2031-07-20T11:05");
  EXPECT_EQ(host_.find(".posts-calendar"), nullptr);
}

TEST_F(ScheduleFieldTest, AnEmptyFieldOpensAtTodaysMonthAndADayGetsAMorningTime) {
  at_.set("");
  mount();
  host_.click(host_.get(".posts-calendar-toggle"));
  EXPECT_EQ(month(), "July 2031");
  host_.click(day("2031-07-03"));
  EXPECT_EQ(at_.peek(), "2031-07-03T09:00");
  EXPECT_EQ(with_day("2031-07-15T10:30:15", "2032-02-29"), "2032-02-29T10:30:15");
}

}  // namespace
}  // namespace tv
