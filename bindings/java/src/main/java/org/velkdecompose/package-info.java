/**
 * Java binding of the VelkDecompose library: reads Chinese identity cards through a card reader
 * and decodes their text.
 *
 * <p>{@link org.velkdecompose.VelkDecompose} loads the library; its {@link
 * org.velkdecompose.VelkDecompose#openReader(int) openReader} gives a {@link
 * org.velkdecompose.CardReader} that reads a {@link org.velkdecompose.Card}, and its {@link
 * org.velkdecompose.VelkDecompose#decode(byte[]) decode} decodes a text block obtained elsewhere.
 * Every failing call of the library throws a {@link org.velkdecompose.VelkException}.
 */
package org.velkdecompose;
