package org.velkdecompose;

import static org.junit.jupiter.api.Assertions.assertTrue;

import java.lang.reflect.Method;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.Arrays;
import java.util.List;
import java.util.regex.Matcher;
import java.util.regex.Pattern;
import java.util.stream.Collectors;
import org.junit.jupiter.api.Test;

/**
 * The guide's table of shapes ("One shape in every language"): every member it names for Java is
 * one of the card's methods (Java's accessors are methods too: whether it takes the day is what
 * the table says with its argument).
 */
class ShapesTest {
    @Test
    void theGuidesTableOfShapesHoldsForThisBinding() throws Exception {
        Path guide = TestBuild.CARD_CHECKS.getParent().getParent().getParent().resolve("docs/en/integrator.md");
        String text = Files.readString(guide, StandardCharsets.UTF_8);
        String section = text.substring(text.indexOf("{#shapes}"));
        section = section.substring(0, section.indexOf("\n#"));
        List<List<String>> rows = Arrays.stream(section.split("\n"))
                .filter(line -> line.startsWith("|") && !line.matches("[|-]+"))
                .map(line -> Arrays.stream(line.replaceAll("^\\||\\|$", "").split("\\|")).map(String::strip)
                        .collect(Collectors.toList()))
                .collect(Collectors.toList());
        int column = rows.get(0).indexOf("Java");
        int named = 0;
        Pattern member = Pattern.compile("\\bcard\\.(\\w+)\\(([^)]*)\\)");
        for (List<String> row : rows.subList(1, rows.size())) {
            Matcher found = member.matcher(row.get(column));
            while (found.find()) {
                String name = found.group(1);
                int arguments = found.group(2).isBlank() ? 0 : found.group(2).split(",").length;
                boolean there = false;
                for (Method method : Card.class.getMethods()) {
                    there |= method.getName().equals(name) && method.getParameterCount() == arguments;
                }
                assertTrue(there, name + " with " + arguments + " arguments: the table and the binding disagree");
                named++;
            }
        }
        assertTrue(named >= 12, "the table names " + named + " members");
    }
}
